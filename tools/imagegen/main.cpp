// Draws the application's own images into resources/images. Run by hand after a change:
//   g++ -std=c++20 -fPIC main.cpp $(pkg-config --cflags --libs Qt6Gui) -o imagegen
//   QT_QPA_PLATFORM=offscreen ./imagegen ../../resources/images
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

// Shared accent colour: the selected tab icons, the red button strip, the current page dot, the
// audio buttons and the phone badge all use it.
const QColor Red(233, 55, 55);
const QColor Grey(146, 146, 146);
const QColor FieldGrey(167, 167, 167);
// Every save call joins this folder to the file name, so main must set it before any drawing
// function runs.
QString outDir;

// Draws one image with a given pixel size and writes it as a PNG. The draw callback gets the
// painter and the whole canvas as a rectangle starting at 0,0. For example, name "RedButtonBg"
// with outDir "." is written to "./RedButtonBg.png".
void save(const QString &name, QSize size, const std::function<void(QPainter &, QRectF)> &draw)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared first; anything the callback does not
    // paint stays fully transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
    // The painter is ended before saving so that the image is no longer being painted when it is
    // written.
    p.end();
    image.save(outDir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QFont cjk(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    // A pixel size, rather than a point size, makes the glyph height follow the image's own pixels
    // whatever the screen's DPI.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Centres bold text in r. It leaves the pen colour and font set on the painter, and later plain
// drawText calls in the same image rely on that.
void glyph(QPainter &p, const QRectF &r, const QString &text, const QColor &color, int pixels)
{
    p.setPen(color);
    p.setFont(cjk(pixels, true));
    p.drawText(r, Qt::AlignCenter, text);
}

QPen pen(const QColor &c, double w)
{
    // Round caps and joins keep line ends and corners soft. They also turn a zero-length line or a
    // single point into a round dot.
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Tab icons, 50 x 50 (shown at 25).
void tabIcons()
{
    // Each entry pairs a file-name stem with a function that draws the icon in any colour, so one
    // shape yields both the grey and the red file.
    const QList<std::pair<QString, std::function<void(QPainter &, QColor)>>> tabs = {
        {QStringLiteral("home"), [](QPainter &p, QColor c) {
             p.setPen(pen(c, 4));
             p.drawPolyline(QPolygonF({{6, 24}, {25, 7}, {44, 24}}));
             p.drawRect(QRectF(12, 22, 26, 21));
             p.drawRect(QRectF(21, 31, 8, 12));
         }},
        {QStringLiteral("mytask"), [](QPainter &p, QColor c) {
             p.setPen(pen(c, 4));
             p.drawRoundedRect(QRectF(9, 6, 32, 38), 4, 4);
             for (int y : {17, 25, 33})
                 p.drawLine(16, y, 34, y);
         }},
        {QStringLiteral("mine"), [](QPainter &p, QColor c) {
             p.setPen(pen(c, 4));
             p.drawEllipse(QRectF(16, 6, 18, 18));
             // Angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half of the
             // ellipse. Its centre is at y = 27 + 30/2 = 42, so the shoulders run from y 27 down
             // to 42, and the lower half would fall below the 50-pixel canvas anyway.
             p.drawArc(QRectF(8, 27, 34, 30), 0, 180 * 16);
         }},
        {QStringLiteral("discover"), [](QPainter &p, QColor c) {
             p.setPen(pen(c, 4));
             p.drawEllipse(QRectF(6, 6, 38, 38));
             // The brush is set only after the ring is drawn, so the ring stays hollow and only
             // the needle is filled.
             p.setBrush(c);
             p.drawPolygon(QPolygonF({{33, 17}, {28, 28}, {17, 33}, {22, 22}}));
         }},
    };
    for (const auto &[name, draw] : tabs) {
        // The lambda captures draw by reference, which works because save calls it before
        // returning. For "home" this writes ic_tab_home_unselected and ic_tab_home_selected.
        save(QStringLiteral("ic_tab_%1_unselected").arg(name), {50, 50}, [&](QPainter &p, QRectF) { draw(p, Grey); });
        save(QStringLiteral("ic_tab_%1_selected").arg(name), {50, 50}, [&](QPainter &p, QRectF) { draw(p, Red); });
    }
}

void guidePages()
{
    // titles, lines and colours are read by the same index i, so each list needs at least three
    // entries to match the loop bound.
    const QStringList titles = {QStringLiteral("海量任务"), QStringLiteral("随时采集"), QStringLiteral("轻松收益")};
    const QStringList lines = {QStringLiteral("任务中心随时领取"), QStringLiteral("录音、拍照、手写都能做"),
                               QStringLiteral("上传完成即可获得报酬")};
    const QList<QColor> colours = {QColor(233, 55, 55), QColor(241, 100, 93), QColor(212, 59, 51)};
    for (int i = 0; i < 3; ++i) {
        save(QStringLiteral("Guidance_page_%1").arg(i + 1), {750, 1334}, [&](QPainter &p, QRectF r) {
            // A vertical gradient from the page colour at the top to a darker shade at the bottom;
            // darker(140) divides the colour's brightness by 1.4.
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, colours.at(i));
            g.setColorAt(1, colours.at(i).darker(140));
            p.fillRect(r, g);
            p.setPen(Qt::NoPen);
            // Alpha 40 of 255 gives a faint white disc centred at (375, 480). The page number's
            // box (y 380 to 580) is centred on the same y, so the number sits in the disc.
            p.setBrush(QColor(255, 255, 255, 40));
            p.drawEllipse(QPointF(375, 480), 220, 220);
            glyph(p, QRectF(0, 380, 750, 200), QString::number(i + 1), Qt::white, 160);
            glyph(p, QRectF(0, 760, 750, 100), titles.at(i), Qt::white, 72);
            // No pen is set here. The white pen left by the glyph call just above is still active,
            // so the subtitle is white at regular weight.
            p.setFont(cjk(36));
            p.drawText(QRectF(0, 870, 750, 60), Qt::AlignCenter, lines.at(i));
        });
    }
}

void bars()
{
    // A 10 by 44 solid strip.
    save(QStringLiteral("RedButtonBg"), {10, 44}, [](QPainter &p, QRectF r) { p.fillRect(r, Red); });
    save(QStringLiteral("PageIndicator"), {14, 14}, [](QPainter &p, QRectF r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 150));
        // Shrinking by 2 on each side gives a 10 by 10 dot; the current-page dot below shrinks by
        // 1 and so is 12 by 12.
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
    });
    save(QStringLiteral("CurrentPageIndicator"), {14, 14}, [](QPainter &p, QRectF r) {
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
    });
    save(QStringLiteral("scan_line"), {440, 6}, [](QPainter &p, QRectF r) {
        // Horizontal gradient: fully transparent at both ends and opaque green in the middle, so
        // the line fades out toward its edges.
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, QColor(0, 200, 80, 0));
        g.setColorAt(0.5, QColor(0, 200, 80));
        g.setColorAt(1, QColor(0, 200, 80, 0));
        p.fillRect(r, g);
    });
    save(QStringLiteral("icon_navigation_backBtn"), {24, 24}, [](QPainter &p, QRectF) {
        p.setPen(pen(Qt::white, 2.5));
        p.drawPolyline(QPolygonF({{15, 4}, {7, 12}, {15, 20}}));
    });
    save(QStringLiteral("icon_tableViewCell_accessoryView"), {16, 28}, [](QPainter &p, QRectF) {
        p.setPen(pen(QColor(199, 199, 204), 3));
        p.drawPolyline(QPolygonF({{4, 4}, {12, 14}, {4, 24}}));
    });
    save(QStringLiteral("Recorder_listbtn"), {44, 44}, [](QPainter &p, QRectF) {
        p.setPen(pen(Qt::white, 3));
        for (int y : {12, 22, 32}) {
            // With a round cap and width 3, a single point is drawn as a small dot: a bullet
            // before each list line.
            p.drawPoint(QPointF(9, y));
            p.drawLine(16, y, 36, y);
        }
    });
    save(QStringLiteral("iconfont-delete_black"), {44, 44}, [](QPainter &p, QRectF) {
        p.setPen(pen(Qt::black, 3));
        p.drawLine(8, 11, 36, 11);
        p.drawLine(17, 11, 18, 6);
        p.drawLine(18, 6, 26, 6);
        p.drawLine(26, 6, 27, 11);
        p.drawRoundedRect(QRectF(12, 14, 20, 24), 2, 2);
        p.drawLine(19, 19, 19, 33);
        p.drawLine(25, 19, 25, 33);
    });
}

void placeholders()
{
    save(QStringLiteral("banner_default"), {750, 300}, [](QPainter &p, QRectF r) {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, QColor(241, 100, 93));
        g.setColorAt(1, QColor(212, 59, 51));
        p.fillRect(r, g);
        glyph(p, r, QStringLiteral("云穗集"), Qt::white, 96);
    });
    save(QStringLiteral("vrd_default"), {120, 120}, [](QPainter &p, QRectF r) {
        p.fillRect(r, QColor(238, 238, 238));
        p.setPen(pen(QColor(190, 190, 190), 4));
        p.drawRoundedRect(QRectF(24, 32, 72, 56), 6, 6);
        p.drawEllipse(QRectF(38, 44, 14, 14));
        p.drawPolyline(QPolygonF({{28, 84}, {54, 62}, {70, 74}, {80, 66}, {94, 80}}));
    });
    save(QStringLiteral("icon_nohistory"), {200, 160}, [](QPainter &p, QRectF) {
        p.setPen(pen(QColor(200, 200, 200), 5));
        p.drawPolygon(QPolygonF({{30, 70}, {170, 70}, {150, 140}, {50, 140}}));
        p.drawPolyline(QPolygonF({{30, 70}, {60, 30}, {140, 30}, {170, 70}}));
        p.drawLine(75, 95, 125, 95);
    });
    save(QStringLiteral("addimge_add"), {160, 160}, [](QPainter &p, QRectF) {
        // A plain QPen has square caps and no round joins, unlike pen(); this keeps the dashes
        // crisp around the frame.
        p.setPen(QPen(QColor(200, 200, 200), 4, Qt::DashLine));
        p.drawRoundedRect(QRectF(6, 6, 148, 148), 10, 10);
        p.setPen(pen(QColor(200, 200, 200), 6));
        p.drawLine(80, 50, 80, 110);
        p.drawLine(50, 80, 110, 80);
    });
}

void buttonsAndIcons()
{
    save(QStringLiteral("icon_audio_play_btn"), {120, 120}, [](QPainter &p, QRectF r) {
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        p.drawEllipse(r.adjusted(4, 4, -4, -4));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{48, 36}, {88, 60}, {48, 84}}));
    });
    save(QStringLiteral("icon_audio_stop_btn"), {120, 120}, [](QPainter &p, QRectF r) {
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        p.drawEllipse(r.adjusted(4, 4, -4, -4));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(40, 40, 40, 40), 4, 4);
    });
    // Each badge has a file name, a single character and a fill colour. Each is drawn as a 48 by
    // 48 rounded square, inset 2 pixels, with the character centred in white.
    const QList<std::tuple<QString, QString, QColor>> badges = {
        {QStringLiteral("icon_task_type_personal"), QStringLiteral("个"), QColor(52, 152, 219)},
        {QStringLiteral("icon_task_type_team"), QStringLiteral("团"), QColor(243, 156, 18)},
        {QStringLiteral("icon_usercenter_alipay"), QStringLiteral("支"), QColor(0, 160, 233)},
        {QStringLiteral("icon_usercenter_mymessage"), QStringLiteral("信"), QColor(46, 204, 113)},
        {QStringLiteral("icon_usercenter_mymoney"), QStringLiteral("¥"), QColor(243, 156, 18)},
        {QStringLiteral("icon_usercenter_phone"), QStringLiteral("机"), Red},
    };
    for (const auto &[name, text, colour] : badges) {
        save(name, {48, 48}, [&](QPainter &p, QRectF r) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 10, 10);
            glyph(p, r, text, Qt::white, 28);
        });
    }
    // The text-field icons share the one grey colour: an outline ring with the character in the
    // same grey.
    const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("icon_textField_alipay"), QStringLiteral("支")},
        {QStringLiteral("icon_textField_balance"), QStringLiteral("¥")},
        {QStringLiteral("icon_textField_captcha"), QStringLiteral("码")},
        {QStringLiteral("icon_textField_idcard"), QStringLiteral("证")},
        {QStringLiteral("icon_textField_password"), QStringLiteral("密")},
        {QStringLiteral("icon_textField_realname"), QStringLiteral("名")},
        {QStringLiteral("icon_textField_telephone"), QStringLiteral("手")},
    };
    for (const auto &[name, text] : fields) {
        save(name, {40, 40}, [&](QPainter &p, QRectF r) {
            p.setPen(pen(FieldGrey, 2.5));
            p.drawEllipse(r.adjusted(3, 3, -3, -3));
            glyph(p, r, text, FieldGrey, 20);
        });
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // A QGuiApplication must exist before fonts and text painting are used. The build notes run it
    // with the offscreen platform, so no display is needed.
    QGuiApplication app(argc, argv);
    // The first argument is the output folder, read in the local 8-bit encoding; with no argument,
    // images go to the current directory.
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // mkpath creates any missing parent folders too and succeeds if the folder already exists.
    QDir().mkpath(outDir);
    // Each drawing function writes its own set of files into outDir.
    tabIcons();
    guidePages();
    bars();
    placeholders();
    buttonsAndIcons();
    return 0;
}
