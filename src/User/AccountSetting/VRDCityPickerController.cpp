/*
 * Shows cities grouped under section keys, with a section of hot cities placed first, and narrows
 * them by a search. viewDidLoad fills the hot list before getCityData reads the bundled property
 * list into m_cityDict and m_keys and copies it all into m_matchedDict. reloadData then rebuilds
 * the whole tree from m_keys and m_matchedDict. Each user edit of the search bar refills
 * m_matchedDict with folded substring matches, and the cancel button restores the full copy. The
 * section index scrolls to the header at the touched position, and opening a city row reports that
 * city to the delegate and pops the screen.
 */
#include "VRDCityPickerController.h"

#include "ItemViews.h"
#include "NavigationController.h"
#include "PropertyList.h"
#include "SectionIndexView.h"
#include "VRDLog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Key of the hot-city section. getCityData puts it first in m_keys, the section index shows it as
// it is, and reloadData gives its header a translated title instead.
const QString kHotKey = QStringLiteral("热");

// Without case and diacritics, so "Xi'an" finds "xi’an" and "é" finds "e".
QString folded(const QString &text)
{
    QString out;
    // Decomposition splits a letter such as "é" into "e" plus a combining accent of category
    // Mark_NonSpacing, so dropping those marks leaves the bare letter; case folding comes last, on
    // the stripped text.
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.toCaseFolded();
}

} // namespace

VRDCityPickerController::VRDCityPickerController(QWidget *parent)
    : ViewController(parent)
    , m_searchBar(new QLineEdit(this))
    , m_cancel(new QToolButton(this))
    , m_tableView(new QTreeWidget(this))
    , m_sectionIndex(new SectionIndexView(this))
{
    // A row with the search bar and the cancel button sits above a row with the tree and the
    // section index; only the bar and the tree stretch.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 0);
    m_searchBar->setMinimumHeight(44);
    m_searchBar->setClearButtonEnabled(true);
    m_cancel->setText(tr("取消"));
    // Hidden until the user types; returnPressed and cancel hide it again.
    m_cancel->hide();
    bar->addWidget(m_searchBar, 1);
    bar->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    auto *list = new QHBoxLayout;
    list->setSpacing(0);
    list->addWidget(m_tableView, 1);
    list->addWidget(m_sectionIndex);
    layout->addLayout(list, 1);
    // The tree is used as a flat grouped list: each top-level item is a section header and its
    // children are cities, so it has no header row, no expand decoration and no user collapsing.
    m_tableView->setHeaderHidden(true);
    m_tableView->setRootIsDecorated(false);
    m_tableView->setItemsExpandable(false);

    // textEdited comes only from the user, not from setText or clear, so clearing the bar in the
    // cancel handler neither shows the button again nor searches twice.
    connect(m_searchBar, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_cancel->show();
        searchTextDidChange(text);
    });
    // The search button closes the keyboard; the result stays.
    connect(m_searchBar, &QLineEdit::returnPressed, this, [this] {
        m_searchBar->clearFocus();
        m_cancel->hide();
    });
    connect(m_cancel, &QToolButton::clicked, this, [this] { searchBarCancelButtonClicked(); });
    connect(m_sectionIndex, &SectionIndexView::indexTouched, this, [this](int section) {
        // reloadData makes one header for every key in m_keys, so the touched index equals the
        // header's top-level row; an index with no such row is ignored.
        if (QTreeWidgetItem *header = m_tableView->topLevelItem(section))
            m_tableView->scrollToItem(header, QAbstractItemView::PositionAtTop);
    });
    ItemViews::onRowOpened(m_tableView, this, [this](const QModelIndex &index) {
        // Headers have no parent and are skipped. For a city, the parent's row is its section and
        // its own row is its position in m_matchedDict's list.
        if (index.parent().isValid())
            didSelectRow(index.parent().row(), index.row());
    });
}

void VRDCityPickerController::viewDidLoad()
{
    // Must be filled before getCityData, which copies this list into m_cityDict under kHotKey.
    m_arrayHotCity = {QStringLiteral("北京市"), QStringLiteral("天津市"), QStringLiteral("上海市"),
                      QStringLiteral("广州市"), QStringLiteral("重庆市"), QStringLiteral("深圳市"),
                      QStringLiteral("长沙市")};
    m_keys.clear();
    getCityData();
    reloadData();
}

void VRDCityPickerController::viewWillAppear(bool)
{
    setTitle(tr("选择城市"));
}

void VRDCityPickerController::getCityData()
{
    bool ok = false;
    // A failed read is only logged; the rest of the method still runs, so the hot section is still
    // added.
    const QVariantMap list = PropertyList::readDictionary(QStringLiteral(":/citydict.plist"), &ok);
    if (!ok)
        VRDLogError(QStringLiteral("the city list could not be read"));
    m_cityDict.clear();
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        m_cityDict.insert(it.key(), it.value().toStringList());
    m_keys = list.keys(); // QVariantMap keeps its keys in plain text order
    // Prepending makes the hot section row 0 of the tree and the first index title.
    m_keys.prepend(kHotKey);
    m_cityDict.insert(kHotKey, m_arrayHotCity);
    // The full copy lets the first reloadData and an empty search show every city.
    m_matchedDict = m_cityDict;
}

void VRDCityPickerController::searchTextDidChange(const QString &text)
{
    if (text.isEmpty()) {
        m_matchedDict = m_cityDict;
    } else {
        // The needle is folded once and each city on every comparison; e.g. "E" becomes "e" and
        // matches a city holding "é".
        const QString needle = folded(text);
        m_matchedDict.clear();
        // Walking m_keys rather than the dict gives every key an entry in m_matchedDict, possibly
        // an empty list.
        for (const QString &key : std::as_const(m_keys)) {
            QStringList found;
            for (const QString &city : m_cityDict.value(key)) {
                if (folded(city).contains(needle))
                    found << city;
            }
            m_matchedDict.insert(key, found);
        }
    }
    reloadData();
}

void VRDCityPickerController::searchBarCancelButtonClicked()
{
    // clear() does not emit textEdited, so the full list is restored by the explicit call below.
    m_searchBar->clear();
    m_searchBar->clearFocus();
    m_cancel->hide();
    searchTextDidChange(QString());
}

void VRDCityPickerController::didSelectRow(int section, int row)
{
    // value() yields an empty string for a section or row out of range, and then the delegate is
    // not called; the screen pops in every case.
    const QString city = m_matchedDict.value(m_keys.value(section)).value(row);
    if (m_delegate && !city.isEmpty())
        m_delegate->cityPickerFinishWithCity(city);
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void VRDCityPickerController::reloadData()
{
    // clear() deletes every item, so the tree always matches the current m_matchedDict.
    m_tableView->clear();
    // Every key keeps its header, also when a search leaves it empty.
    for (const QString &key : std::as_const(m_keys)) {
        auto *section = new QTreeWidgetItem(m_tableView, {key.contains(kHotKey) ? tr("热门城市") : key});
        // Only enabled, not selectable, so a header is not highlighted like a city.
        section->setFlags(Qt::ItemIsEnabled);
        section->setBackground(0, QColor(235, 235, 235));
        QFont font = section->font(0);
        font.setPixelSize(12);
        section->setFont(0, font);
        section->setSizeHint(0, QSize(0, 20));
        for (const QString &city : m_matchedDict.value(key))
            new QTreeWidgetItem(section, {city});
    }
    // New headers start collapsed and the user cannot expand them, so every section is opened
    // here.
    m_tableView->expandAll();
    // The titles are the raw keys, the hot key included, in the same order as the headers.
    m_sectionIndex->setTitles(m_keys);
}
