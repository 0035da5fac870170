#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The rules a task's start follows that need no screen: the build check, the corpus lines and
// the addresses of the task's pages on the web and form hosts.
namespace VRDTaskStart {

// Texts compared in numeric order, digit runs as numbers ("1.10" is above "1.9").
int compareNumeric(const QString &left, const QString &right);
// An empty minimum always passes.
bool meetsMinVersion(const QString &build, const QString &minVersion);

// The Base64 corpus as its lines "<id>\t<text>"; nothing when it decodes to no text.
std::optional<QStringList> corpusLines(const QString &base64);

// "device/task_info.html?…" on the web host, dated today.
QUrl taskInfoPageUrl(const QString &taskId);
// The form host's default form of a task.
QUrl defaultFormUrl(const QString &taskId, const QString &templateId);
// "device/task_schedule.html?…" with the local counts (VRDTaskHelper::excuteInfoOfTask).
QUrl excuteDetailUrl(qint64 personInProjectId, const QVariantMap &counts);

// True for a page of the web or the form host (same scheme, host and port), or of the task's
// own form address when one is given. Only those pages may see the session through the page
// bridge.
bool isServicePage(const QUrl &url, const QUrl &formUrl = QUrl());
// The origins ("http://host:port") of those hosts and of the form address (a web address).
QStringList serviceOrigins(const QUrl &formUrl = QUrl());

} // namespace VRDTaskStart
