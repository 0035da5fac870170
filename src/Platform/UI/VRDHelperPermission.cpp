#include "VRDHelperPermission.h"

#include "AlertView.h"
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
    const bool granted = !QMediaDevices::audioInputs().isEmpty();
    if (answer)
        answer(granted);
}

void defaultHandleCameraPermissionDenied()
{
    defaultHandleCameraPermissionDenyBlock({});
}

void defaultHandleCameraPermissionDenyBlock(std::function<void()> block)
{
    showDenied("您已禁止云穗集使用摄像头,可在设置－隐私－相机里允许访问", "用户没有授权应用使用相机", std::move(block));
}

void defaultHandleRecordPermissionDenied()
{
    defaultHandleRecordPermissionDenyBlock({});
}

void defaultHandleRecordPermissionDenyBlock(std::function<void()> block)
{
    showDenied("请在设置－隐私－麦克风列表中允许云穗集使用麦克风", "用户没有授权应用使用麦克风", std::move(block));
}

} // namespace Permission
