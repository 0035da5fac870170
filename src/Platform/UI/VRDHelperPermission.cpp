/*
 * Answers camera and microphone requests from which devices are present, and shows the alert for a
 * missing device. Each request calls its answer at once, when one is given, without asking
 * anybody. The Denied variants pass an empty block to the DenyBlock ones, and both build their
 * alert through showDenied.
 */
#include "VRDHelperPermission.h"

#include "AlertView.h"
#include "AppConfig.h"
#include "Dispatch.h"
#include "VRDLog.h"

#include <QCoreApplication>
#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

void showDenied(const char *message, const char *logLine, std::function<void()> block)
{
    // The lambda may run after this call returns, so message and logLine must outlive it; the
    // string literals passed here do.
    auto show = [message, logLine, block = std::move(block)] {
        auto *alert = new AlertView(localized("温馨提示"), localized(message), nullptr, localized("知道了"));
        if (block)
            alert->setCompletionBlock([block](AlertView *, int) { block(); });
        alert->show();
        VRDLogInfo(QString::fromUtf8(logLine));
    };
    // Alerts live on the GUI thread.
    if (Dispatch::isMainThread())
        show();
    else
        Dispatch::async_main(std::move(show));
}

} // namespace

namespace Permission {

void requestCameraPermission(const Answer &answer)
{
    const bool granted = !QMediaDevices::videoInputs().isEmpty();
    if (answer)
        answer(granted);
}

void requestRecordPermission(const Answer &answer)
{
    // The WAV-file input stands in for a microphone.
    const bool granted = !AppConfig::instance().value(QStringLiteral("audio.input_file")).isEmpty()
        || !QMediaDevices::audioInputs().isEmpty();
    if (answer)
        answer(granted);
}

void defaultHandleCameraPermissionDenied()
{
    // An empty function leaves the alert with no completion callback, because showDenied checks
    // the block before setting one.
    defaultHandleCameraPermissionDenyBlock({});
}

void defaultHandleCameraPermissionDenyBlock(std::function<void()> block)
{
    showDenied("未找到摄像头，请连接摄像头后再试", "没有可用的摄像头", std::move(block));
}

void defaultHandleRecordPermissionDenied()
{
    defaultHandleRecordPermissionDenyBlock({});
}

void defaultHandleRecordPermissionDenyBlock(std::function<void()> block)
{
    showDenied("未找到麦克风，请连接麦克风后再试", "没有可用的麦克风", std::move(block));
}

} // namespace Permission
