/*
 * Shows one photo per page and lets the user delete the current photo. Deleting removes the image,
 * its path and the file on disk together, so the image list and the path list stay in step. When
 * the screen disappears, the delegate receives the paths that remain.
 */
#include "VRDImageBrowserController.h"

#include "AspectFitImageView.h"
#include "Assets.h"
#include "NavigationController.h"
#include "Paths.h"
#include "VRDLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

VRDImageBrowserController::VRDImageBrowserController(QWidget *parent)
    : ViewController(parent)
{
}

void VRDImageBrowserController::viewDidLoad()
{
    m_pagingView = new PagingView(this);
    // Left and Right page as a swipe does.
    m_pagingView->setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pagingView);
    m_pagingView->setDataSource(this);
    m_pagingView->setDelegate(this);
    // Reloading reports page 0 through didScrollToPage, which would overwrite m_curPage. The page
    // set before loading is saved here and restored after the scroll.
    const int page = m_curPage; // the reload reports page 0 first
    m_pagingView->reloadData();
    m_pagingView->scrollToPage(page, false);
    m_curPage = page;
    m_deleteItem = barButton(Assets::iconNamed(QStringLiteral("iconfont-delete_black")), [this] { deleteImage(); });
    setRightBarButtonItem(m_deleteItem);
}

int VRDImageBrowserController::numberOfPagesInPagingView(PagingView *)
{
    return int(m_imageArr.size());
}

QWidget *VRDImageBrowserController::pageAtIndex(PagingView *view, int index)
{
    auto *page = qobject_cast<AspectFitImageView *>(view->dequeueReusablePage());
    if (!page) {
        // The page scales the photo to its own size whenever the paging view lays it out.
        page = new AspectFitImageView;
        page->setPlaceholderText(QCoreApplication::translate("Localizable", "无法显示这张照片"));
    }
    // For an index out of range, value returns a null image, which shows the placeholder text.
    page->setImage(m_imageArr.value(index));
    return page;
}

void VRDImageBrowserController::didScrollToPage(PagingView *, int index)
{
    m_curPage = index;
}

void VRDImageBrowserController::didTapOnPage(PagingView *, int)
{
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(!nav->isNavigationBarHidden(), true);
}

void VRDImageBrowserController::deleteImage()
{
    if (m_imageArr.isEmpty())
        return;
    m_deleteItem->setEnabled(false);
    // The page is clamped into range. For example, m_curPage 5 with 3 images gives 2.
    deletePage = qBound(0, m_curPage, int(m_imageArr.size()) - 1);
    m_imageArr.removeAt(deletePage);
    // Files of this visit only: none of them has been handed to the store yet.
    const QString path = m_assetPathArray.takeAt(deletePage);
    if (!QFile::remove(Paths::expandTilde(path)))
        VRDLogError(QStringLiteral("cannot delete %1").arg(Paths::abbreviateWithTilde(path)));
    if (m_imageArr.isEmpty()) {
        if (NavigationController *nav = navigationController())
            nav->popViewController(true);
    } else {
        // Deleting the last page moves one page back. For example, with 3 images on page 2, the
        // list drops to 2 images and the view shows page 1.
        if (deletePage == int(m_imageArr.size()))
            --deletePage;
        m_curPage = deletePage;
        m_pagingView->reloadData();
        m_pagingView->scrollToPage(deletePage, false);
    }
    QPointer<QToolButton> item(m_deleteItem);
    // The delete button comes back after 100 ms, which keeps a double tap from deleting two
    // photos. The QPointer covers a button that has already been destroyed.
    QTimer::singleShot(100, this, [item] {
        if (item)
            item->setEnabled(true);
    });
}

void VRDImageBrowserController::viewWillDisappear(bool)
{
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(false, false);
    // Only the images are dropped. The delegate still receives every remaining path.
    m_imageArr.clear();
    if (m_delegate)
        m_delegate->imageBrowserPickerWithassetPathArray(m_assetPathArray);
}
