/*
 * Turns the service's reply texts into model objects. Each public parser parses the text with
 * HVJSONKit, fills the model's VRDErrorInfo envelope where it has one, and then reads fields
 * through the helpers in the anonymous namespace. Numbers that may arrive as text are read by
 * leadingNumber, which keeps only the leading decimal span, and raw JSON values go through
 * rawInteger and rawText. Nested records come from dictOf, which drops anything that is not an
 * object, and arrays under "list" come from listOf, which skips elements that give no record.
 */
#include "VRDParser.h"

#include "HVJSONKit.h"

#include <QJsonArray>

#include <cstdio>
#include <limits>

using namespace ValueHelper;

namespace {

// The leading decimal number of a text, read the way the service's numeric texts have always
// been read: white space first is skipped, reading stops at the first character that does not
// fit, and a text without digits is 0.
QByteArray leadingNumber(const QString &text, bool withFraction)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i).isSpace())
        ++i;
    // The span starts at the sign, so the returned bytes keep it: "  -12x" gives "-12".
    const qsizetype start = i;
    auto isDigit = [&](qsizetype at) { return at < n && text.at(at) >= u'0' && text.at(at) <= u'9'; };
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    // Only mantissa digits are counted, so a lone sign or "." gives nothing and the caller reads
    // 0.
    int digits = 0;
    for (; isDigit(i); ++i)
        ++digits;
    if (withFraction) {
        if (i < n && text.at(i) == u'.') {
            for (++i; isDigit(i); ++i)
                ++digits;
        }
        // An exponent is taken only after at least one digit and only when digits follow it:
        // "1.5e3x" gives "1.5e3", while "1e" and "1e+" stop at "1".
        if (digits > 0 && i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
            qsizetype j = i + 1;
            if (j < n && (text.at(j) == u'+' || text.at(j) == u'-'))
                ++j;
            if (isDigit(j)) {
                for (i = j; isDigit(i); ++i) {}
            }
        }
    }
    if (digits == 0)
        return {};
    // The span holds only digits, signs, '.', 'e' and 'E', so the Latin-1 conversion loses
    // nothing.
    return text.mid(start, i - start).toLatin1();
}

qint64 integerOf(const QString &text)
{
    const QByteArray number = leadingNumber(text, false);
    if (number.isEmpty())
        return 0;
    bool ok = false;
    // An overflow lands on a limit below: twenty nines give the qint64 maximum, and the same
    // digits after '-' give the minimum.
    const qint64 value = number.toLongLong(&ok);
    if (ok)
        return value;
    // Too many digits: the nearest value that fits.
    return number.startsWith('-') ? std::numeric_limits<qint64>::min()
                                  : std::numeric_limits<qint64>::max();
}

qint32 int32Of(const QString &text)
{
    // "3000000000" gives 2147483647 and "-3000000000" gives -2147483648, rather than wrapping.
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), integerOf(text),
                                 qint64(std::numeric_limits<qint32>::max())));
}

double doubleOf(const QString &text)
{
    const QByteArray number = leadingNumber(text, true);
    // "  2.5kg" reads as 2.5 and "abc" as 0.
    return number.isEmpty() ? 0.0 : number.toDouble();
}

float floatOf(const QString &text)
{
    // Narrowed to float, so a caller that stores the result in a double still sees single
    // precision.
    return float(doubleOf(text));
}

// Raw values: read as they came, a number by its own value, a text by its leading number.
qint64 rawInteger(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isString())
        return integerOf(v.toString());
    // Null, arrays, objects and absent values read as 0.
    if (!v.isDouble())
        return 0;
    // toInteger returns the default unless the double is a whole number in range, so 7.0 gives 7
    // here while 2.7 goes on below.
    const qint64 exact = v.toInteger(std::numeric_limits<qint64>::min());
    // A real value equal to the qint64 minimum also falls through, and the clamp below returns
    // that same minimum.
    if (exact != std::numeric_limits<qint64>::min())
        return exact;
    const double d = v.toDouble();
    // The bounds sit just inside ±2^63, so the cast below stays in range; between them a fraction
    // is cut toward zero, 2.7 giving 2 and -2.7 giving -2.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

// Nothing (a null text) when absent or null.
QString rawText(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return QString();
    return descriptionOf(v);
}

qint64 numberInteger(const QJsonObject &d, const QString &key)
{
    // vrd_numberValueForKey gives the value as text, which is then read by its leading number.
    return integerOf(vrd_numberValueForKey(d, key));
}

float numberFloat(const QJsonObject &d, const QString &key)
{
    return floatOf(vrd_numberValueForKey(d, key));
}

std::optional<QJsonObject> dictOf(const QJsonValue &v)
{
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

// One record per element of the array under "list"; elements that give no record are skipped.
template<typename T, typename Parse>
QList<T> listOf(const QJsonObject &reply, Parse parse)
{
    QList<T> items;
    for (const QJsonValue &element : vrd_arrayValueForKey(reply, QStringLiteral("list"))) {
        // A null result from parse, which the item parsers give for a non-object element, is
        // skipped; elements keep their order, and duplicates are kept.
        if (const auto item = parse(element))
            items.append(*item);
    }
    return items;
}

// An envelope model whose "list" is read only when the reply reports no error.
template<typename Model, typename Item, typename Parse>
std::shared_ptr<Model> listModel(const QString &text, void (Model::*setList)(const QList<Item> &),
                                 Parse parse)
{
    auto model = std::make_shared<Model>();
    // The text is parsed once here for the envelope and again for the list. A text that is not
    // JSON sets hasError, so its list stays empty.
    model->initWithJSONStr(text);
    if (!model->hasError()) {
        const QJsonObject dict = HVJSONKit::hv_objectFromJSONString(text).toObject();
        (model.get()->*setList)(listOf<Item>(dict, parse));
    }
    return model;
}

std::shared_ptr<TaskListItem> taskListItem(const QJsonValue &value)
{
    const auto d = dictOf(value);
    if (!d)
        return nullptr;
    auto item = std::make_shared<TaskListItem>();
    // Texts read through rawText are a null text when the key is absent or null.
    item->setTask_name(rawText(d->value(QStringLiteral("title"))));
    item->setTask_id(vrd_numberValueForKey(*d, QStringLiteral("id")));
    item->setTask_money(numberFloat(*d, QStringLiteral("money")));
    item->setTask_integral(numberInteger(*d, QStringLiteral("integral")));
    item->setTask_memberCount(numberInteger(*d, QStringLiteral("memberCount")));
    item->setTask_img(rawText(d->value(QStringLiteral("image"))));
    item->setTaskStatus(quint64(rawInteger(d->value(QStringLiteral("status")))));
    item->setProjectStatus(quint64(rawInteger(d->value(QStringLiteral("projectStatus")))));
    item->setTask_intro(rawText(d->value(QStringLiteral("intro"))));
    item->setTask_participation(rawInteger(d->value(QStringLiteral("participation"))));
    item->setParticipationTime(vrd_stringValueForKey(*d, QStringLiteral("participationTime")));
    return item;
}

std::shared_ptr<VRDBannerItem> bannerItem(const QJsonValue &value)
{
    const auto d = dictOf(value);
    if (!d)
        return nullptr;
    auto item = std::make_shared<VRDBannerItem>();
    item->setItemType(quint64(rawInteger(d->value(QStringLiteral("type")))));
    item->setUrl(vrd_stringValueForKey(*d, QStringLiteral("url")));
    item->setImg(vrd_stringValueForKey(*d, QStringLiteral("img")));
    return item;
}

std::shared_ptr<TaskInfo> taskInfo(const QJsonObject &d)
{
    auto info = std::make_shared<TaskInfo>();
    // Both flags come as text and are turned into bools by boolValueOfText.
    info->setTryEnable(boolValueOfText(vrd_numberValueForKey(d, QStringLiteral("tryEnable"))));
    info->setClaimed(boolValueOfText(vrd_numberValueForKey(d, QStringLiteral("isClaim"))));
    info->setTid(vrd_numberValueForKey(d, QStringLiteral("id")));
    info->setTemplateId(vrd_numberValueForKey(d, QStringLiteral("templateId")));
    info->setTitle(vrd_stringValueForKey(d, QStringLiteral("title")));
    info->setEndTime(rawText(d.value(QStringLiteral("endTime"))));
    info->setImage(vrd_stringValueForKey(d, QStringLiteral("image")));
    info->setPrice(numberFloat(d, QStringLiteral("price")));
    info->setParticipants(numberInteger(d, QStringLiteral("participants")));
    info->setTaskIntegral(numberInteger(d, QStringLiteral("taskIntegral")));
    // Unlike the other numbers here, "type" goes through the string accessor before its leading
    // number is read.
    info->setType(integerOf(vrd_stringValueForKey(d, QStringLiteral("type"))));
    const qint64 kind = numberInteger(d, QStringLiteral("templateType"));
    // The range is checked on the signed value, so a negative templateType becomes VRDTaskKindNone
    // instead of wrapping to a huge unsigned kind.
    info->setTaskKind(kind >= qint64(VRDTaskKindSpeech) && kind <= qint64(VRDTaskKindHandwriting) ? quint64(kind)
                                                                                  : VRDTaskKindNone);
    info->setCycleType(quint64(numberInteger(d, QStringLiteral("cycleType"))));
    info->setSingleCount(numberInteger(d, QStringLiteral("singleCount")));
    info->setTaskStatus(quint64(numberInteger(d, QStringLiteral("status"))));
    return info;
}

std::shared_ptr<TaskConfiguration> taskConfiguration(const QJsonObject &d)
{
    auto config = std::make_shared<TaskConfiguration>();
    // The service has long sent the misspelt key; the right one counts only without it.
    QJsonValue configuration = d.value(QStringLiteral("configuraion"));
    // Only an absent misspelt key falls back. A null "configuraion" blocks the fallback, and
    // dictOf then gives no configuration.
    if (configuration.isUndefined())
        configuration = d.value(QStringLiteral("configuration"));
    config->setConfiguration(dictOf(configuration));
    config->setMinVersion(vrd_stringValueForKey(d, QStringLiteral("iminv")));
    config->setUrl(vrd_stringValueForKey(d, QStringLiteral("url")));
    return config;
}

} // namespace

std::optional<QList<VRDBannerItem>> VRDParser::parserBannerInfo(const QString &text)
{
    // The exact text "error" yields nothing without being parsed.
    if (text == QLatin1String("error"))
        return std::nullopt;
    const QJsonValue reply = HVJSONKit::hv_objectFromJSONString(text);
    QList<VRDBannerItem> items;
    // The reply must be a top-level array; an object, or a text that is not JSON, gives no
    // elements.
    for (const QJsonValue &element : reply.toArray()) {
        if (const auto item = bannerItem(element))
            items.append(*item);
    }
    // An empty result, from no elements or only non-object ones, comes back as nothing rather than
    // as an empty list.
    if (items.isEmpty())
        return std::nullopt;
    return items;
}

std::shared_ptr<TaskList> VRDParser::parserTaskList(const QString &text)
{
    const QJsonValue reply = HVJSONKit::hv_objectFromJSONString(text);
    auto model = std::make_shared<TaskList>();
    // An absent or null reply gives the envelope the raw text as its message, filtered by
    // messageOfText.
    model->initWithJSON(reply, text);
    const QJsonObject dict = reply.toObject();
    // The list and paging are read even when the envelope reports an error.
    model->setList(listOf<TaskListItem>(dict, taskListItem));
    // Paging comes from "paginatin"; a missing or non-object value leaves the page info null.
    model->setPageInfo(parserPageInfo(dict.value(QStringLiteral("paginatin"))));
    return model;
}

std::shared_ptr<TaskDetail> VRDParser::parserTaskInfo(const QString &text)
{
    auto model = std::make_shared<TaskDetail>();
    const QJsonValue reply = HVJSONKit::hv_objectFromJSONString(text);
    // Only a text that is not JSON stops here; a null or array value goes on as an empty object.
    if (reply.isUndefined()) {
        model->setConnectError(text);
        return model;
    }
    const QJsonObject dict = reply.toObject();
    model->setErrorInfoWithDict(dict);
    if (const auto info = dictOf(dict.value(QStringLiteral("taskInfo"))))
        model->setTaskInfo(taskInfo(*info));
    const QJsonValue form = dict.value(QStringLiteral("formJson"));
    if (!form.isUndefined() && !form.isNull()) {
        // formJson may be an object or a string holding JSON. A string that does not parse gives
        // an empty object, so a configuration is still set.
        const QJsonValue formObject = form.isObject()
                                          ? form
                                          : HVJSONKit::hv_objectFromJSONString(form.toString());
        model->setTaskConfig(taskConfiguration(formObject.toObject()));
    }
    // The participation is null when "implementation" is absent or not an object.
    model->setImplementation(parserImplementation(dictOf(dict.value(QStringLiteral("implementation")))));
    return model;
}

std::shared_ptr<TaskParticipation> VRDParser::parserImplementation(const std::optional<QJsonObject> &dict)
{
    if (!dict)
        return nullptr;
    auto model = std::make_shared<TaskParticipation>();
    // Each of these accepts a JSON number or a numeric text alike.
    model->setPersonInProjectId(rawInteger(dict->value(QStringLiteral("personInProjectId"))));
    model->setStatus(rawInteger(dict->value(QStringLiteral("status"))));
    model->setComplateCount(rawInteger(dict->value(QStringLiteral("complateCount"))));
    model->setQualifiedRate(rawInteger(dict->value(QStringLiteral("qualifiedRate"))));
    model->setMyInviteCode(rawText(dict->value(QStringLiteral("myInviteCode"))));
    return model;
}

std::shared_ptr<SeriesNumberModel> VRDParser::parserSeriesNumberModel(const QString &text)
{
    auto model = std::make_shared<SeriesNumberModel>();
    model->initWithJSONStr(text);
    const QJsonValue reply = HVJSONKit::hv_objectFromJSONString(text);
    // Number is read only from JSON; otherwise the envelope already holds the connection error.
    if (!reply.isUndefined())
        model->setNumber(vrd_numberValueForKey(reply.toObject(), QStringLiteral("Number")));
    return model;
}

std::shared_ptr<Metadata> VRDParser::parserMetadata(const QString &text)
{
    const QJsonValue reply = HVJSONKit::hv_objectFromJSONString(text);
    auto model = std::make_shared<Metadata>();
    model->initWithJSON(reply, text);
    // A null reply value passes this check: the envelope records a connection error, yet the
    // fields are still read from an empty object.
    if (reply.isUndefined())
        return model;
    const QJsonObject dict = reply.toObject();
    model->setFileName(vrd_stringValueForKey(dict, QStringLiteral("fileName")));
    model->setBytes(rawText(dict.value(QStringLiteral("bytes"))));
    return model;
}

std::shared_ptr<Person> VRDParser::parserPerson(const QString &text)
{
    const QJsonValue reply = HVJSONKit::hv_objectFromJSONString(text);
    auto model = std::make_shared<Person>();
    model->initWithJSON(reply, text);
    const QJsonObject dict = reply.toObject();
    const QString location = rawText(dict.value(QStringLiteral("location")));
    // The placeholder is set before the early return, so a reply that is not JSON, or one with an
    // empty or missing location, still carries it.
    model->setLocation(location.isEmpty() ? QStringLiteral("未知地区") : location);
    if (reply.isUndefined())
        return model;
    model->setNickName(vrd_stringValueForKey(dict, QStringLiteral("nickName")));
    model->setGender(vrd_stringValueForKey(dict, QStringLiteral("gender")));
    model->setPersonId(vrd_stringValueForKey(dict, QStringLiteral("personId")));
    model->setUserName(vrd_stringValueForKey(dict, QStringLiteral("userName")));
    model->setQq(vrd_stringValueForKey(dict, QStringLiteral("qq")));
    model->setIntro(vrd_stringValueForKey(dict, QStringLiteral("intro")));
    model->setLevel(personLevel(dict.value(QStringLiteral("level"))));
    model->setLevelName(vrd_stringValueForKey(dict, QStringLiteral("levelName")));
    model->setEmail(vrd_stringValueForKey(dict, QStringLiteral("email")));
    model->setPhone(vrd_stringValueForKey(dict, QStringLiteral("phone")));
    model->setAvatar(vrd_stringValueForKey(dict, QStringLiteral("avatar")));
    model->setCardInfo(personCardInfo(dict.value(QStringLiteral("cardInfo"))));
    return model;
}

std::shared_ptr<VRDLevel> VRDParser::personLevel(const QJsonValue &value)
{
    const auto d = dictOf(value);
    if (!d)
        return nullptr;
    auto level = std::make_shared<VRDLevel>();
    level->setScore(vrd_numberValueForKey(*d, QStringLiteral("score")));
    // levelName goes through the numeric accessor, unlike next_levelName.
    level->setLevelName(vrd_numberValueForKey(*d, QStringLiteral("levelName")));
    level->setNext_levelName(vrd_stringValueForKey(*d, QStringLiteral("next_levelName")));
    level->setNext_nextLevelScore(vrd_numberValueForKey(*d, QStringLiteral("next_nextLevelScore")));
    return level;
}

std::shared_ptr<PersonCardInfo> VRDParser::personCardInfo(const QJsonValue &value)
{
    const auto d = dictOf(value);
    if (!d)
        return nullptr;
    auto card = std::make_shared<PersonCardInfo>();
    card->setAlipayNumber(vrd_stringValueForKey(*d, QStringLiteral("alipayNumber")));
    card->setIdCardNumber(vrd_stringValueForKey(*d, QStringLiteral("idCardNumber")));
    card->setRealName(vrd_stringValueForKey(*d, QStringLiteral("realName")));
    return card;
}

std::shared_ptr<PageInfo> VRDParser::parserPageInfo(const QJsonValue &value)
{
    const auto d = dictOf(value);
    if (!d)
        return nullptr;
    auto page = std::make_shared<PageInfo>();
    // Each count is clamped to 32 bits; the total comes from "totalPages".
    page->size = int32Of(vrd_numberValueForKey(*d, QStringLiteral("size")));
    page->currentPage = int32Of(vrd_numberValueForKey(*d, QStringLiteral("currentPage")));
    page->totalPage = int32Of(vrd_numberValueForKey(*d, QStringLiteral("totalPages")));
    return page;
}

std::shared_ptr<MoneyGet> VRDParser::parserMoneyGet(const QString &text)
{
    auto model = std::make_shared<MoneyGet>();
    const QJsonValue reply = HVJSONKit::hv_objectFromJSONString(text);
    // A text that is not JSON returns a default model with no field or loaded flag set.
    if (reply.isUndefined())
        return model;
    const QJsonObject dict = reply.toObject();
    model->setBalance(numberFloat(dict, QStringLiteral("balance")));
    model->setWaitPay(numberFloat(dict, QStringLiteral("waitPay")));
    model->setProfit(numberFloat(dict, QStringLiteral("profit")));
    model->setWithdrawals(numberFloat(dict, QStringLiteral("withdrawals")));
    model->setReward(numberFloat(dict, QStringLiteral("reward")));
    model->setCardNumber(vrd_numberValueForKey(dict, QStringLiteral("cardNumber")));
    model->setError(vrd_stringValueForKey(dict, QStringLiteral("error")));
    model->setErrorDescription(vrd_stringValueForKey(dict, QStringLiteral("errorDescription")));
    model->setErrorUri(vrd_stringValueForKey(dict, QStringLiteral("errorUri")));
    model->setHasError(vrd_numberValueForKey(dict, QStringLiteral("hasError")));
    // Loaded needs a balance that is a number, or a text that parses whole once trimmed. "12.50"
    // counts, but "12abc" does not, even though numberFloat read 12 from it.
    const QJsonValue balance = dict.value(QStringLiteral("balance"));
    bool hasBalance = balance.isDouble();
    if (balance.isString())
        balance.toString().trimmed().toDouble(&hasBalance);
    const QJsonValue refused = dict.value(QStringLiteral("hasError"));
    // Only true or a nonzero number refuses, as in setErrorInfoWithDict; a text value never
    // refuses.
    const bool refusal = refused.isBool() ? refused.toBool() : (refused.isDouble() && refused.toDouble() != 0);
    model->setLoaded(hasBalance && !refusal && model->error().isEmpty());
    return model;
}

std::shared_ptr<ScheduleModel> VRDParser::parserSchedule(const QString &text)
{
    const QJsonValue reply = HVJSONKit::hv_objectFromJSONString(text);
    auto model = std::make_shared<ScheduleModel>();
    model->initWithJSON(reply, text);
    // With an error only the envelope is filled, so a text that is not JSON leaves every schedule
    // field unset.
    if (model->hasError())
        return model;
    const QJsonObject dict = reply.toObject();
    model->setLastUploadTime(vrd_stringValueForKey(dict, QStringLiteral("lastUploadTime")));
    model->setDataCount(vrd_numberValueForKey(dict, QStringLiteral("dataCount")));
    model->setQualifiedCount(vrd_numberValueForKey(dict, QStringLiteral("qualifiedCount")));
    model->setUnqualifiedCount(vrd_numberValueForKey(dict, QStringLiteral("unqualifiedCount")));
    model->setCreateTime(vrd_stringValueForKey(dict, QStringLiteral("createTime")));
    // Formatted as C prints "%.0f": an exact half rounds to even (0.125 gives "12%").
    char percent[400];
    // qualifiedPercent is a fraction, so 0.873 prints as "87%". The buffer fits the longest "%.0f"
    // of a double, about 310 digits.
    std::snprintf(percent, sizeof percent, "%.0f%%",
                  doubleOf(vrd_numberValueForKey(dict, QStringLiteral("qualifiedPercent"))) * 100);
    model->setQualifiedPercent(QString::fromLatin1(percent));
    return model;
}

std::shared_ptr<Seniority> VRDParser::parserSeniority(const QJsonValue &value)
{
    const auto d = dictOf(value);
    // A non-object record returns null, and listOf leaves it out of the score list.
    if (!d)
        return nullptr;
    auto record = std::make_shared<Seniority>();
    record->setScore(vrd_numberValueForKey(*d, QStringLiteral("score")));
    record->setName(vrd_stringValueForKey(*d, QStringLiteral("name")));
    // Every 'T' in the time text becomes a space, not just the one between the date and the time.
    record->setTime(vrd_stringValueForKey(*d, QStringLiteral("time")).replace(u'T', u' '));
    record->setTaskId(vrd_numberValueForKey(*d, QStringLiteral("taskId")));
    record->setReason(vrd_stringValueForKey(*d, QStringLiteral("reason")));
    return record;
}

std::shared_ptr<PersonScoreList> VRDParser::parserPersonScoreList(const QString &text)
{
    auto model = std::make_shared<PersonScoreList>();
    // The envelope fields are copied straight from the object, so a text that is not JSON records
    // no connection error or network flag.
    const QJsonObject dict = HVJSONKit::hv_objectFromJSONString(text).toObject();
    model->setPageInfo(parserPageInfo(dict.value(QStringLiteral("paginatin"))));
    model->setSeniorityArr(listOf<Seniority>(dict, parserSeniority));
    model->setErrorCode(dict.value(QStringLiteral("errorCode")));
    model->setErrorDescription(dict.value(QStringLiteral("description")));
    model->setErrorUri(dict.value(QStringLiteral("errorUri")));
    model->setHasError(boolValueOf(dict.value(QStringLiteral("hasError"))));
    return model;
}

std::shared_ptr<ProjectProfitItem> VRDParser::parserProfitItem(const QJsonValue &value)
{
    const auto d = dictOf(value);
    if (!d)
        return nullptr;
    auto item = std::make_shared<ProjectProfitItem>();
    // Money is read by its leading number at single precision.
    item->setMoney(numberFloat(*d, QStringLiteral("money")));
    item->setPersonInProjectId(vrd_numberValueForKey(*d, QStringLiteral("personInProjectId")));
    item->setTime(vrd_stringValueForKey(*d, QStringLiteral("time")));
    item->setProjectName(vrd_stringValueForKey(*d, QStringLiteral("projectName")));
    return item;
}

std::shared_ptr<ProjectProfitListModel> VRDParser::parserProfitListModel(const QString &text)
{
    // The profit items are read from "list" only when the envelope reports no error.
    return listModel<ProjectProfitListModel, ProjectProfitItem>(text, &ProjectProfitListModel::setProfitItemArr,
                                                                parserProfitItem);
}

std::shared_ptr<ExtractItem> VRDParser::parserExtractItem(const QJsonValue &value)
{
    const auto d = dictOf(value);
    if (!d)
        return nullptr;
    auto item = std::make_shared<ExtractItem>();
    item->setMoney(numberFloat(*d, QStringLiteral("money")));
    // A negative status wraps in the unsigned cast, so -1 becomes 18446744073709551615.
    item->setStatus(quint64(rawInteger(d->value(QStringLiteral("status")))));
    item->setTime(vrd_stringValueForKey(*d, QStringLiteral("time")));
    item->setCreateTime(vrd_stringValueForKey(*d, QStringLiteral("createTime")));
    // The record id is kept as the text the numeric accessor gives.
    item->setRecordId(vrd_numberValueForKey(*d, QStringLiteral("id")));
    return item;
}

std::shared_ptr<ExtractListModel> VRDParser::parserExtractListModel(const QString &text)
{
    // Extract items likewise come from "list" only when the reply reports no error.
    return listModel<ExtractListModel, ExtractItem>(text, &ExtractListModel::setExtractItemArr,
                                                    parserExtractItem);
}
