#pragma once

#include "ExtractListModel.h"
#include "Metadata.h"
#include "MoneyGet.h"
#include "PageInfo.h"
#include "Person.h"
#include "PersonScoreList.h"
#include "ProjectProfitListModel.h"
#include "ScheduleModel.h"
#include "SeriesNumberModel.h"
#include "TaskDetail.h"
#include "TaskList.h"
#include "VRDBannerItem.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// Turns reply texts into models. It never fails: a text that is not JSON gives a model whose
// envelope marks a network error (or empty fields where a model has no envelope), and missing
// keys give the readers' defaults.
class VRDParser
{
public:
    VRDParser() = delete;

    // Nothing for "error", a text that is not JSON or a reply without banners.
    static std::optional<QList<VRDBannerItem>> parserBannerInfo(const QString &text);
    static std::shared_ptr<TaskList> parserTaskList(const QString &text);
    static std::shared_ptr<TaskDetail> parserTaskInfo(const QString &text);
    static std::shared_ptr<TaskParticipation> parserImplementation(const std::optional<QJsonObject> &dict);
    static std::shared_ptr<SeriesNumberModel> parserSeriesNumberModel(const QString &text);
    static std::shared_ptr<Metadata> parserMetadata(const QString &text);
    static std::shared_ptr<Person> parserPerson(const QString &text);
    static std::shared_ptr<MoneyGet> parserMoneyGet(const QString &text);
    static std::shared_ptr<ScheduleModel> parserSchedule(const QString &text);
    static std::shared_ptr<PersonScoreList> parserPersonScoreList(const QString &text);
    static std::shared_ptr<ProjectProfitListModel> parserProfitListModel(const QString &text);
    static std::shared_ptr<ExtractListModel> parserExtractListModel(const QString &text);

    // Records read from one reply value: nothing unless the value is a dictionary.
    static std::shared_ptr<VRDLevel> personLevel(const QJsonValue &value);
    static std::shared_ptr<PersonCardInfo> personCardInfo(const QJsonValue &value);
    static std::shared_ptr<PageInfo> parserPageInfo(const QJsonValue &value);
    static std::shared_ptr<Seniority> parserSeniority(const QJsonValue &value);
    static std::shared_ptr<ProjectProfitItem> parserProfitItem(const QJsonValue &value);
    static std::shared_ptr<ExtractItem> parserExtractItem(const QJsonValue &value);
};
