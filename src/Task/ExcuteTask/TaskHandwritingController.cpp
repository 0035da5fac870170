#include "TaskHandwritingController.h"

#include "AppConfig.h"
#include "AppStyle.h"
#include "HVDrawingView.h"
#include "HVJSONKit.h"
#include "KeptQueuedFile.h"
#include "Metadata.h"
#include "NavigationController.h"
#include "Paths.h"
#include "ProgressHUD.h"
#include "PropertyList.h"
#include "Storyboard.h"
#include "UIKitVRDAddition.h"
#include "VRDHelper.h"
#include "VRDLog.h"
#include "VRDObject.h"
#include "VRDRequestRunner.h"
#include "VRDTaskFileManager.h"
#include "PlainLabel.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QFileInfo>
#include <QJsonArray>
#include <QVBoxLayout>

namespace {

constexpr qsizetype kRecordKeyLength = 10;
constexpr int kPromptPixels = 40;

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

QString saveFailedText()
{
    return QStringLiteral("书写内容保存失败，请重试");
}

// Replaces `to` in one step: a reader finds the old file or the new one, never none.
bool renameOver(const QString &from, const QString &to)
{
    QString error;
    if (KeptQueuedFile::renameOver(from, to, &error))
        return true;
    VRDLogError(QStringLiteral("cannot put %1 in place: %2").arg(QFileInfo(to).fileName(), error));
    return false;
}

void removeFile(const QString &path)
{
    if (!path.isEmpty() && !QFile::remove(path) && QFile::exists(path))
        VRDLogError(QStringLiteral("cannot remove %1").arg(QFileInfo(path).fileName()));
}

} // namespace

TaskHandwritingController::TaskHandwritingController(QWidget *parent)
    : ViewController(parent)
{
}

QByteArray TaskHandwritingController::recordKey()
{
    // Built afresh for every record; the configured bytes are cut or zero-filled to 10. An
    // empty setting would leave the record in the clear.
    char key[kRecordKeyLength] = {};
    const QByteArray configured
        = AppConfig::instance().nonEmptyValue(QStringLiteral("secrets.handwriting_key")).toUtf8();
    std::memcpy(key, configured.constData(), size_t(qMin(configured.size(), kRecordKeyLength)));
    return QByteArray(key, kRecordKeyLength);
}

void TaskHandwritingController::buildLayout()
{
    m_textLabel = new PlainLabel(this);
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setMinimumHeight(60);
    // The worker copies the prompt stroke by stroke: it must read at a glance.
    m_textLabel->setFont(AppStyle::pixelFont(m_textLabel->font(), kPromptPixels));
    m_drawingView = new HVDrawingView(this);

    auto *prev = new QPushButton(localized("上一个"), this);
    auto *undo = new QPushButton(localized("撤销"), this);
    auto *rewrite = new QPushButton(localized("重写"), this);
    auto *next = new QPushButton(localized("下一个"), this);
    auto *finish = new QPushButton(localized("完成"), this);
    VRDAddition::customAppearance(finish, 0);
    connect(prev, &QPushButton::clicked, this, [this] { handlePrev(); });
    connect(undo, &QPushButton::clicked, this, [this] { handleUndo(); });
    connect(rewrite, &QPushButton::clicked, this, [this] { hanldleRewrite(); });
    connect(next, &QPushButton::clicked, this, [this] { hanldleNext(); });
    connect(finish, &QPushButton::clicked, this, [this] { handleFinishTask(); });

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {prev, undo, rewrite, next})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_textLabel);
    layout->addWidget(m_drawingView, 1);
    layout->addLayout(buttons);
    layout->addWidget(finish);
}

void TaskHandwritingController::viewDidLoad()
{
    buildLayout();
    setTitle(QStringLiteral("手写"));
    m_userId = VRDObject::currentUserId();

    QString corpus;
    if (m_metadata) {
        if (const auto text = VRDHelper::decodeByBase64StringWithString(m_metadata->bytes()))
            corpus = *text;
        else
            VRDLogError(QStringLiteral("task %1: the corpus is not Base64 text").arg(m_taskId));
    }
    corpus = corpus.trimmed();

    initExcuteInfo();
    m_contentArray = corpus.split(QLatin1Char('\n'));
    // A progress file of a longer corpus must not point past this one.
    m_curIndex = qMin(m_curIndex, uint(m_contentArray.size() - 1));

    m_progressLabel = new QLabel(this);
    m_progressLabel->setFixedSize(50, 44);
    m_progressLabel->setAlignment(Qt::AlignCenter);
    m_progressLabel->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 13px;"));
    setRightBarButtonItem(m_progressLabel);

    loadResourceForIndex(m_curIndex);
}

QString TaskHandwritingController::taskRootNoExpandPath() const
{
    return VRDObject::taskFolder(m_taskId); // null for an id that cannot be a folder
}

QString TaskHandwritingController::taskRootExpandingPath() const
{
    const QString root = taskRootNoExpandPath();
    return root.isNull() ? QString() : Paths::expandTilde(root);
}

QString TaskHandwritingController::filePrefix()
{
    if (m_filePrefix.isEmpty()) {
        QString corpusName = m_metadata ? m_metadata->fileName() : QString();
        const qsizetype dot = corpusName.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            corpusName.truncate(dot);
        m_filePrefix = QStringLiteral("%1_%2_%3_%4_").arg(m_userId, m_taskId, m_serialNo, corpusName);
    }
    return m_filePrefix;
}

QString TaskHandwritingController::stemOfIndex(uint index)
{
    // The stem is a file name: nobody's record, and no name that reaches outside the task folder
    // or is longer than the file system takes.
    const QString stem = filePrefix() + fileNumberOfIndex(index);
    if (m_userId.isEmpty() || taskRootNoExpandPath().isNull() || !Paths::isSafeComponent(stem + ".hnd.enc")) {
        VRDLogError(QStringLiteral("no handwriting file for user \"%1\" under \"%2\"").arg(m_userId, stem));
        return QString();
    }
    return stem;
}

QString TaskHandwritingController::excuteInfoPath()
{
    if (m_excuteInfoPath.isEmpty()) {
        const QString name = filePrefix() + QStringLiteral("ExcuteInfo.plist");
        if (!m_userId.isEmpty() && Paths::isSafeComponent(name) && !taskRootNoExpandPath().isNull())
            m_excuteInfoPath = taskRootExpandingPath() + QLatin1Char('/') + name;
    }
    return m_excuteInfoPath;
}

QString TaskHandwritingController::contentOfIndex(uint index) const
{
    const QString line = m_contentArray.value(qsizetype(index));
    return line.contains(QLatin1Char('\t')) ? line.section(QLatin1Char('\t'), 1, 1) : line;
}

QString TaskHandwritingController::fileNumberOfIndex(uint index) const
{
    const QString line = m_contentArray.value(qsizetype(index));
    return line.contains(QLatin1Char('\t')) ? line.section(QLatin1Char('\t'), 0, 0)
                                            : QString::asprintf("S%04u", index);
}

void TaskHandwritingController::initExcuteInfo()
{
    const QString path = excuteInfoPath();
    if (path.isEmpty())
        return;
    bool ok = false;
    const QVariantMap info = PropertyList::readDictionary(path, &ok);
    if (!ok)
        return;
    if (info.contains(QStringLiteral("finishedCount")))
        m_finishedCount = info.value(QStringLiteral("finishedCount")).toUInt();
    if (info.contains(QStringLiteral("curIndex")))
        m_curIndex = info.value(QStringLiteral("curIndex")).toUInt();
}

void TaskHandwritingController::loadResourceForIndex(uint)
{
    m_textLabel->setText(contentOfIndex(m_curIndex));
    m_progressLabel->setText(QString::asprintf("%i/%i", int(m_curIndex + 1), int(m_contentArray.size())));

    const QString stem = stemOfIndex(m_curIndex);
    const QString preview = stem.isEmpty() ? QString() : taskRootExpandingPath() + QLatin1Char('/') + stem + ".jpg";
    m_drawingView->clear();
    m_savedStrokes = QJsonArray();
    if (!preview.isEmpty() && QFile::exists(preview)) {
        m_drawingView->loadImage(QImage(preview));
        m_drawingView->setEnabled(false); // saved: read-only until rewritten
    } else {
        m_drawingView->setEnabled(true);
    }
}

void TaskHandwritingController::saveCurHandwriting(bool count, const std::function<void()> &then)
{
    const QString stem = stemOfIndex(m_curIndex);
    if (stem.isEmpty()) {
        VRDAddition::showToastWithInformation(this, saveFailedText());
        return;
    }
    const QString root = taskRootNoExpandPath();
    VRDObject::createPathIfNotExists(root);
    const QString folder = Paths::expandTilde(root) + QLatin1Char('/');
    const QString fileName = stem + QStringLiteral(".hnd.enc");
    const QString pending = root + QLatin1Char('/') + fileName;
    Page page;
    page.recordPath = folder + fileName;
    page.previewPath = folder + stem + QStringLiteral(".jpg");
    page.image = VRDAddition::captureImageWithView(m_drawingView);
    page.strokes = m_drawingView->descArray();
    page.record = QJsonObject{{QStringLiteral("text"), contentOfIndex(m_curIndex)},
                              {QStringLiteral("userinfo"), m_userInfoDict},
                              {QStringLiteral("data"), page.strokes}};
    page.item = std::make_shared<VRDTaskFileItem>(fileName, pending, pending + QStringLiteral(".uploaded"), m_taskId,
                                                  m_userId, m_userInfoDict, true);
    // Only the page at the count moves it on; a page saved again or through "previous" does not.
    const bool counts = count && m_curIndex == m_finishedCount;
    page.index = m_curIndex;
    page.countTo = m_finishedCount + 1;
    if (counts)
        page.progressPath = excuteInfoPath();
    // The encoding, the writes and the store's commit wait for the disk, and for the store
    // when another writer holds it: off the window's thread, the screen ignoring its buttons
    // and the canvas meanwhile.
    setSaving(true);
    const uint index = m_curIndex;
    const uint countTo = page.countTo;
    const QJsonArray strokes = page.strokes;
    VRDRequestRunner::onGlobalQueue(
        this, [page = std::move(page)] { return storePage(page); },
        [this, index, strokes, counts, countTo, then](Saved saved) {
            setSaving(false);
            if (!saved.stored) {
                VRDAddition::showToastWithInformation(this, saveFailedText());
                return;
            }
            m_savedIndex = index;
            m_savedStrokes = strokes;
            if (counts && saved.counted)
                m_finishedCount = qMax(m_finishedCount, countTo);
            then();
        });
}

QString TaskHandwritingController::stageExcuteInfo(const Page &page)
{
    QVariantMap info = PropertyList::readDictionary(page.progressPath); // other keys stay
    info.insert(QStringLiteral("curIndex"), QVariant::fromValue<qulonglong>(page.index));
    info.insert(QStringLiteral("finishedCount"), QVariant::fromValue<qulonglong>(page.countTo));
    const QByteArray xml = PropertyList::toXml(info);
    if (xml.isEmpty()) {
        VRDLogError(QStringLiteral("cannot write the handwriting progress %1")
                        .arg(Paths::abbreviateWithTilde(page.progressPath)));
        return QString();
    }
    return KeptQueuedFile::stageBeside(page.progressPath,
                                       [&xml](QIODevice &out) { return out.write(xml) == xml.size(); });
}

TaskHandwritingController::Saved TaskHandwritingController::storePage(const Page &page)
{
    // The new files are written whole beside the page's present ones. A page already queued
    // keeps a file under its row throughout (the upload drops a row whose file is gone), and
    // gets its own record back when the store refuses the new one.
    const QImage &image = page.image;
    const QString preview
        = KeptQueuedFile::stageBeside(page.previewPath, [&image](QIODevice &out) { return image.save(&out, "JPEG", 100); });
    const QByteArray scrambled = VRDHelper::xorContent(HVJSONKit::hv_JSONData(page.record), recordKey());
    const QString staged = KeptQueuedFile::stageBeside(
        page.recordPath, [&scrambled](QIODevice &out) { return out.write(scrambled) == scrambled.size(); });
    // The count goes with the page or not at all: a page queued but not counted would hold the
    // worker at it, one counted but not queued would be passed over.
    KeptQueuedFile::Bookkeeping progress;
    progress.path = page.progressPath;
    if (!page.progressPath.isEmpty())
        progress.staged = stageExcuteInfo(page);
    VRDTaskFileManager &store = VRDTaskFileManager::sharedManager();
    // Put in place and queued in one step of the store: the upload moving the page's earlier
    // record aside cannot take the new one for it. Not queued, so not saved: the strokes stay
    // for the next save; a page queued before is as it was, a new one leaves nothing that
    // would pass for saved.
    KeptQueuedFile queued(page.recordPath);
    Saved saved;
    if (staged.isNull() || (!page.progressPath.isEmpty() && progress.staged.isNull()) || !queued.keep(store)
        || !queued.putInPlaceAndQueue(store, staged, page.item, &progress)) {
        removeFile(staged);
        removeFile(preview);
        if (!progress.placed)
            removeFile(progress.staged);
        return saved;
    }
    saved.stored = true;
    // With no progress file to write (a name too long for one), the page counts for this visit.
    saved.counted = progress.placed || page.progressPath.isEmpty();
    // Only shown on the phone: a preview that cannot be put in place leaves the old one.
    if (!preview.isNull() && !renameOver(preview, page.previewPath))
        removeFile(preview);
    return saved;
}

void TaskHandwritingController::viewWillDisappear(bool)
{
    // Taken away while a page is saved (a logout goes back to the start): the way back is the
    // next screens' again. The save goes on, and its end is not waited for here.
    if (m_saving) {
        if (NavigationController *nav = navigationController())
            nav->backButton()->setEnabled(true);
    }
}

void TaskHandwritingController::setSaving(bool saving)
{
    m_saving = saving;
    m_drawingView->setAttribute(Qt::WA_TransparentForMouseEvents, saving);
    // The page is counted once it is saved: the screen stays until then.
    if (NavigationController *nav = navigationController())
        nav->backButton()->setEnabled(!saving);
}

bool TaskHandwritingController::hasUnsavedStrokes() const
{
    if (!m_drawingView->hasDrawSomething())
        return false;
    return m_savedIndex != m_curIndex || m_savedStrokes != m_drawingView->descArray();
}

void TaskHandwritingController::handlePrev()
{
    if (m_saving)
        return;
    if (m_drawingView->hasDrawSomething()) {
        saveCurHandwriting(false, [this] { showPrevious(); });
        return;
    }
    showPrevious();
}

void TaskHandwritingController::showPrevious()
{
    if (m_curIndex > 0) {
        --m_curIndex;
        loadResourceForIndex(m_curIndex);
    } else {
        VRDAddition::showToastWithInformation(this, QStringLiteral("已经是第一条"));
    }
}

void TaskHandwritingController::hanldleNext()
{
    if (m_saving)
        return;
    if (m_drawingView->hasDrawSomething()) {
        saveCurHandwriting(true, [this] { showNext(); });
        return;
    }
    showNext();
}

void TaskHandwritingController::showNext()
{
    const uint count = uint(m_contentArray.size());
    if (m_finishedCount == count) {
        VRDAddition::showToastWithInformation(this, QStringLiteral("已经是最后一条"));
        return;
    }
    if (m_curIndex < m_finishedCount || (m_curIndex == m_finishedCount && !m_drawingView->isEnabled())) {
        if (m_curIndex + 1 < count) {
            ++m_curIndex;
            loadResourceForIndex(m_curIndex);
        } else {
            // The last prompt, saved but not counted: nothing follows it.
            VRDAddition::showToastWithInformation(this, QStringLiteral("已经是最后一条"));
        }
        return;
    }
    VRDAddition::showToastWithInformation(this, QStringLiteral("无法跳到下一条"));
}

void TaskHandwritingController::handleUndo()
{
    if (!m_saving && m_drawingView->isEnabled())
        m_drawingView->undoLatestStep();
}

void TaskHandwritingController::hanldleRewrite()
{
    if (m_saving)
        return;
    m_drawingView->setEnabled(true);
    m_drawingView->clear();
    m_savedStrokes = QJsonArray();
}

void TaskHandwritingController::handleFinishTask()
{
    if (m_saving)
        return;
    // The page on the canvas is saved first, as "next" saves it: finishing from the last page
    // must not leave it out. A page the store refuses stops the finish, with the same alert.
    if (hasUnsavedStrokes()) {
        saveCurHandwriting(true, [this] { claimFinish(); });
        return;
    }
    claimFinish();
}

void TaskHandwritingController::claimFinish()
{
    ProgressHUD::show(QString(), ProgressHUD::MaskBlack);
    auto helper = VRDTaskHelper::create();
    helper->setController(this);
    helper->claimFinishTask(m_taskId, {});
}

void TaskHandwritingController::showTaskCompleteError(const QString &text)
{
    ProgressHUD::showError(text, ProgressHUD::MaskBlack);
}

void TaskHandwritingController::showTaskCompleteSuccess(const QString &text)
{
    ProgressHUD::showSuccess(text, ProgressHUD::MaskBlack);
}

void TaskHandwritingController::popToRootAnimated()
{
    if (NavigationController *nav = navigationController())
        nav->popToRootViewController(true);
}

void registerTaskHandwritingScreens()
{
    Storyboard::registerScreen(QStringLiteral("Task"), QStringLiteral("TaskHandwritingController"),
                               [] { return new TaskHandwritingController; });
}
