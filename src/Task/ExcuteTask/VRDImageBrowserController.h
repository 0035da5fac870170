#pragma once

#include "PagingView.h"
#include "ViewController.h"

#include <QImage>
#include <QPointer>
#include <QStringList>

class QToolButton;

class VRDImageBrowserDelegate
{
public:
    virtual ~VRDImageBrowserDelegate() = default;
    // The paths left when the browser goes.
    virtual void imageBrowserPickerWithassetPathArray(const QStringList &assetPathArray) = 0;
};

// The captured photos one page each, full screen; the current one can be deleted.
class VRDImageBrowserController : public ViewController, public PagingViewDataSource, public PagingViewDelegate
{
    Q_OBJECT
public:
    explicit VRDImageBrowserController(QWidget *parent = nullptr);

    int curPage() const { return m_curPage; }
    void setCurPage(int page) { m_curPage = page; }
    // One image per path, in step; an image that could not be read stays a null image.
    QList<QImage> imageArr() const { return m_imageArr; }
    void setImageArr(const QList<QImage> &images) { m_imageArr = images; }
    QStringList assetPathArray() const { return m_assetPathArray; }
    void setAssetPathArray(const QStringList &paths) { m_assetPathArray = paths; }
    void setDelegate(VRDImageBrowserDelegate *delegate) { m_delegate = delegate; }

    PagingView *pagingView() const { return m_pagingView; }
    QToolButton *deleteItem() const { return m_deleteItem; }

    void deleteImage();

    // PagingViewDataSource / PagingViewDelegate
    int numberOfPagesInPagingView(PagingView *) override;
    QWidget *pageAtIndex(PagingView *view, int index) override;
    void didScrollToPage(PagingView *, int index) override;
    void didTapOnPage(PagingView *, int index) override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    int m_curPage = 0;
    int deletePage = 0;
    QList<QImage> m_imageArr;
    QStringList m_assetPathArray;
    VRDImageBrowserDelegate *m_delegate = nullptr;
    PagingView *m_pagingView = nullptr;
    QToolButton *m_deleteItem = nullptr;
};
