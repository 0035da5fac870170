#pragma once

#include "ViewController.h"

class GuideIntroView;

// The guide as a screen of its own: when its pages finish, a new tab bar becomes the key
// window's root screen.
class VRDGuideViewController : public ViewController
{
    Q_OBJECT
public:
    explicit VRDGuideViewController(QWidget *parent = nullptr);

    GuideIntroView *introView() const { return m_intro; }
    void introDidFinish(GuideIntroView *view);

private:
    GuideIntroView *m_intro;
};
