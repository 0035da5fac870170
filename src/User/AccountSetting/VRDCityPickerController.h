/*
 * Declares the city picker screen and the interface through which it reports the chosen city; the
 * controller keeps the full city lists, their section order and the current search result side by
 * side.
 */
#pragma once

#include "ViewController.h"

#include <QHash>
#include <QStringList>

class QLineEdit;
class SectionIndexView;
class QToolButton;
class QTreeWidget;

// Receives the picked city from didSelectRow, only when it is non-empty, before the screen pops.
class VRDCityPickerDelegate
{
public:
    virtual ~VRDCityPickerDelegate() = default;
    virtual void cityPickerFinishWithCity(const QString &city) = 0;
};

using VRDCityDict = QHash<QString, QStringList>;

// Picks a city from the bundled list ("citydict") with the hot cities on top; a search narrows
// every section to the cities that contain the text.
class VRDCityPickerController : public ViewController
{
    Q_OBJECT
public:
    explicit VRDCityPickerController(QWidget *parent = nullptr);

    // Not owned; whoever sets it must keep it alive while the screen can be used, or clear it.
    VRDCityPickerDelegate *delegate() const { return m_delegate; }
    void setDelegate(VRDCityPickerDelegate *delegate) { m_delegate = delegate; }

    // These return copies of the containers, so changing them does not change the screen.
    VRDCityDict cityDict() const { return m_cityDict; }
    QStringList keys() const { return m_keys; }
    QStringList arrayHotCity() const { return m_arrayHotCity; }
    VRDCityDict matchedDict() const { return m_matchedDict; }
    QLineEdit *searchBar() const { return m_searchBar; }
    QToolButton *searchCancelButton() const { return m_cancel; }
    QTreeWidget *tableView() const { return m_tableView; }
    SectionIndexView *sectionIndexView() const { return m_sectionIndex; }

    // Resets all three containers and relies on m_arrayHotCity being filled first, as viewDidLoad
    // does.
    void getCityData();
    void searchTextDidChange(const QString &text);
    void searchBarCancelButtonClicked();
    void didSelectRow(int section, int row);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void reloadData();

    VRDCityPickerDelegate *m_delegate = nullptr;
    // Maps each section key to all of its cities, including the hot list under kHotKey.
    VRDCityDict m_cityDict;
    // Section order: kHotKey first, then the property list's keys in QVariantMap order.
    QStringList m_keys;
    QStringList m_arrayHotCity;
    // Same keys as m_keys, each with the cities the tree shows.
    VRDCityDict m_matchedDict;
    QLineEdit *m_searchBar;
    QToolButton *m_cancel;
    QTreeWidget *m_tableView;
    SectionIndexView *m_sectionIndex;
};
