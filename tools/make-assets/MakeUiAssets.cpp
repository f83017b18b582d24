// Draws the pictures of the three compiled-in resource sets of the user
// interface into the source tree given as the only argument (default "."):
//   libs/shared_app_elements/resources/shared_app_elements/res/
//       the five dialog icons (64 x 64) and one remote pointer picture per
//       shape (32 x 32)
//   libs/application/src/presentation/UI/resources/shared/
//       button, status, tray, arrow and logo pictures, faces.ico
//   libs/application/src/presentation/UI/resources/emoticon/
//       the fifteen chat emoticons (14 x 14)
//   applications/client/src/presentation/UI/resources/client/
//       the customer module's tray icons and view pictures
// Every picture is drawn here with QPainter into a QImage with alpha and
// written as PNG; faces.ico is an icon file of eleven PNG entries. The only
// text drawn (the logos) uses the user interface's own bold font, which must
// have been made first (make-fonts.py). The pictures are committed; run the
// tool only to make them anew:
//   cmake --build <dir> --target make-ui-assets
//   <dir>/tools/make-assets/make-ui-assets <source tree>
#include <QtEndian>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QColor kDark(57, 58, 66);
const QColor kLight(234, 234, 234);
const QColor kOrange(240, 170, 0);
const QColor kGrey(160, 160, 164);
const QColor kLine(199, 196, 196);
const QColor kGreen(122, 178, 0);
const QColor kRed(201, 47, 6);
const QColor kWhite(255, 255, 255);

QColor faint(QColor c, int alpha = 90)
{
  c.setAlpha(alpha);
  return c;
}

// Painting happens in a 100 x 100 box, scaled to the picture, so that one
// drawing serves every size.
using Draw = std::function<void(QPainter&)>;

QImage paint(int w, int h, const Draw& draw, bool unitBox = true)
{
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (unitBox) p.scale(w / 100.0, h / 100.0);
  draw(p);
  p.end();
  return image;
}

QPen pen(const QColor& c, double width)
{
  return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void disc(QPainter& p, const QColor& c, QPointF centre, double r)
{
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(centre, r, r);
}

void ring(QPainter& p, const QColor& c, QPointF centre, double r, double width)
{
  p.setPen(pen(c, width));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, r, r);
}

void polygon(QPainter& p, const QColor& fill, std::initializer_list<QPointF> points, const QPen& outline = Qt::NoPen)
{
  p.setPen(outline);
  p.setBrush(fill);
  p.drawPolygon(QPolygonF(QList<QPointF>(points)));
}

void lines(QPainter& p, const QColor& c, double width, std::initializer_list<QPointF> points)
{
  p.setPen(pen(c, width));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF(QList<QPointF>(points)));
}

// The symbols, each in the 100 x 100 box.
void cross(QPainter& p, const QColor& c, double inset, double width)
{
  lines(p, c, width, {{inset, inset}, {100 - inset, 100 - inset}});
  lines(p, c, width, {{100 - inset, inset}, {inset, 100 - inset}});
}

void checkMark(QPainter& p, const QColor& c, double width)
{
  lines(p, c, width, {{22, 52}, {42, 72}, {78, 30}});
}

void letterI(QPainter& p, const QColor& c)
{
  disc(p, c, {50, 28}, 7);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(44, 42, 12, 36), 3, 3);
}

void exclamation(QPainter& p, const QColor& c)
{
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  QPainterPath bar;
  bar.moveTo(43, 22);
  bar.lineTo(57, 22);
  bar.lineTo(53.5, 62);
  bar.lineTo(46.5, 62);
  bar.closeSubpath();
  p.drawPath(bar);
  disc(p, c, {50, 74}, 6.5);
}

void questionMark(QPainter& p, const QColor& c)
{
  QPainterPath hook;
  hook.moveTo(36, 38);
  hook.arcTo(QRectF(36, 22, 28, 28), 180, -240);
  hook.quadTo(50, 52, 50, 60);
  p.setPen(pen(c, 10));
  p.setBrush(Qt::NoBrush);
  p.drawPath(hook);
  disc(p, c, {50, 75}, 6.5);
}

void person(QPainter& p, const QColor& c)
{
  disc(p, c, {46, 36}, 13);
  QPainterPath body;
  body.moveTo(22, 76);
  body.cubicTo(22, 56, 70, 56, 70, 76);
  body.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(body);
}

void padlock(QPainter& p, const QColor& body, const QColor& shackle, QRectF box)
{
  const double w = box.width(), h = box.height();
  p.setPen(pen(shackle, w * 0.14));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(box.left() + w * 0.22, box.top(), w * 0.56, h * 0.6), 0, 180 * 16);
  p.drawLine(QPointF(box.left() + w * 0.22, box.top() + h * 0.3), QPointF(box.left() + w * 0.22, box.top() + h * 0.45));
  p.drawLine(QPointF(box.right() - w * 0.22, box.top() + h * 0.3), QPointF(box.right() - w * 0.22, box.top() + h * 0.45));
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  p.drawRoundedRect(QRectF(box.left(), box.top() + h * 0.42, w, h * 0.58), w * 0.1, w * 0.1);
}

void gear(QPainter& p, const QColor& c)
{
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  for (int i = 0; i < 8; ++i) {
    p.save();
    p.translate(50, 50);
    p.rotate(i * 45);
    p.drawRoundedRect(QRectF(-8, -40, 16, 20), 2, 2);
    p.restore();
  }
  QPainterPath wheel;
  wheel.addEllipse(QPointF(50, 50), 28, 28);
  wheel.addEllipse(QPointF(50, 50), 11, 11);
  p.drawPath(wheel);
}

void monitor(QPainter& p, const QColor& frame, const QColor& screen)
{
  p.setPen(Qt::NoPen);
  p.setBrush(frame);
  p.drawRoundedRect(QRectF(6, 12, 88, 62), 8, 8);
  p.drawRect(QRectF(40, 74, 20, 10));
  p.drawRoundedRect(QRectF(26, 82, 48, 10), 4, 4);
  p.setBrush(screen);
  p.drawRect(QRectF(14, 20, 72, 46));
}

void eye(QPainter& p, const QColor& c, QPointF centre, double size)
{
  QPainterPath lid;
  lid.moveTo(centre.x() - size, centre.y());
  lid.quadTo(centre.x(), centre.y() - size * 1.1, centre.x() + size, centre.y());
  lid.quadTo(centre.x(), centre.y() + size * 1.1, centre.x() - size, centre.y());
  p.setPen(pen(c, size * 0.25));
  p.setBrush(Qt::NoBrush);
  p.drawPath(lid);
  disc(p, c, centre, size * 0.35);
}

void hand(QPainter& p, const QColor& fill, const QColor& outline, double outlineWidth)
{
  QPainterPath h;
  h.moveTo(30, 92);
  h.lineTo(20, 60);
  h.quadTo(16, 50, 24, 50);
  h.lineTo(32, 62);
  h.lineTo(32, 16);
  h.quadTo(38, 8, 44, 16);
  h.lineTo(44, 46);
  h.lineTo(46, 36);
  h.quadTo(52, 30, 57, 37);
  h.lineTo(58, 48);
  h.lineTo(60, 40);
  h.quadTo(66, 34, 71, 41);
  h.lineTo(72, 52);
  h.lineTo(74, 46);
  h.quadTo(80, 42, 84, 50);
  h.lineTo(82, 74);
  h.lineTo(74, 92);
  h.closeSubpath();
  p.setPen(outlineWidth > 0 ? pen(outline, outlineWidth) : QPen(Qt::NoPen));
  p.setBrush(fill);
  p.drawPath(h);
}

void arrowUp(QPainter& p, const QColor& c)
{
  polygon(p, c, {{50, 12}, {86, 52}, {62, 52}, {62, 88}, {38, 88}, {38, 52}, {14, 52}});
}

// A button family: one drawing, coloured per state.
struct State {
  const char* suffix;
  QColor colour;
};

const State kUp{"_up", kDark};
const State kDown{"_down", kOrange};
const State kHover{"_hover", kOrange};
const State kNormal{"_normal", kDark};
const State kDisabled{"_disabled", faint(kDark)};
const State kActive{"_active", kRed};
const State kUpLight{"_up_light", kLight};

struct Picture {
  QString path;  // relative to the source tree
  QImage image;
};

class Sink {
public:
  void add(const QString& folder, const QString& name, QImage image) { mPictures.push_back({folder + name, image}); }

  void family(const QString& folder, const QString& stem, int w, int h, std::initializer_list<State> states,
              const std::function<void(QPainter&, const QColor&)>& draw)
  {
    for (const State& s : states)
      add(folder, stem + QLatin1String(s.suffix) + QStringLiteral(".png"), paint(w, h, [&](QPainter& p) {
            draw(p, s.colour);
          }));
  }

  bool write(const QString& root) const
  {
    for (const Picture& picture : mPictures) {
      const QString path = root + QLatin1Char('/') + picture.path;
      QDir().mkpath(QFileInfo(path).absolutePath());
      if (path.endsWith(QLatin1String(".ico")) ? !writeIco(path, picture.image) : !picture.image.save(path, "PNG")) {
        std::fprintf(stderr, "make-ui-assets: cannot write %s\n", qPrintable(path));
        return false;
      }
    }
    return true;
  }

private:
  // The window icon: the picture at eleven sizes, each entry a PNG.
  static bool writeIco(const QString& path, const QImage& master)
  {
    static const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 72, 96, 128, 256};
    std::vector<QByteArray> entries;
    for (int size : sizes) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      master.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
      entries.push_back(png);
    }
    QByteArray ico;
    auto put16 = [&](quint16 v) { ico.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) {
      put16(quint16(v & 0xFFFF));
      put16(quint16(v >> 16));
    };
    put16(0);
    put16(1);
    put16(quint16(entries.size()));
    quint32 offset = 6 + 16 * quint32(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int size = sizes[i];
      ico.append(char(size >= 256 ? 0 : size)).append(char(size >= 256 ? 0 : size));
      ico.append(char(0)).append(char(0));
      put16(1);
      put16(32);
      put32(quint32(entries[i].size()));
      put32(offset);
      offset += quint32(entries[i].size());
    }
    for (const QByteArray& e : entries) ico.append(e);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size();
  }

  std::vector<Picture> mPictures;
};

// ---- shared_app_elements: dialog icons and remote pointers ----

void dialogIcons(Sink& sink, const QString& folder)
{
  const struct {
    const char* name;
    std::function<void(QPainter&)> symbol;
  } icons[] = {
      {"label_error", [](QPainter& p) { cross(p, kWhite, 32, 9); }},
      {"label_warning", [](QPainter& p) { exclamation(p, kWhite); }},
      {"label_question", [](QPainter& p) { questionMark(p, kWhite); }},
      {"label_info", [](QPainter& p) { letterI(p, kWhite); }},
      {"label_security",
       [](QPainter& p) {
         person(p, QColor(215, 216, 217));
         padlock(p, kOrange, kOrange, QRectF(58, 54, 22, 26));
       }},
  };
  for (const auto& icon : icons)
    sink.add(folder, QLatin1String(icon.name) + QStringLiteral(".png"), paint(64, 64, [&](QPainter& p) {
               disc(p, kDark, {50, 50}, 48);
               icon.symbol(p);
             }));
}

// Remote pointers: white shapes with a black outline, 32 x 32.
void pointer(Sink& sink, const QString& folder, const char* name, const std::function<void(QPainter&)>& draw)
{
  sink.add(folder, QLatin1String(name) + QStringLiteral(".png"), paint(32, 32, draw, false));
}

QPainterPath arrowPath()
{
  QPainterPath a;
  // The tip one pixel in from the corner, so that the outline's edge stays
  // inside the picture and the corner pixel clear.
  a.moveTo(2, 2);
  a.lineTo(2, 23);
  a.lineTo(7, 18);
  a.lineTo(11, 27);
  a.lineTo(15, 25);
  a.lineTo(11, 17);
  a.lineTo(18, 17);
  a.closeSubpath();
  return a;
}

void outlined(QPainter& p, const QPainterPath& path)
{
  p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(Qt::white);
  p.drawPath(path);
}

// A double-headed arrow along the x axis from -len to len, turned by angle.
QPainterPath doubleArrow(double len, double angle)
{
  QPainterPath a;
  const double head = 6, shaft = 2.2;
  a.moveTo(-len, 0);
  a.lineTo(-len + head, -head);
  a.lineTo(-len + head, -shaft);
  a.lineTo(len - head, -shaft);
  a.lineTo(len - head, -head);
  a.lineTo(len, 0);
  a.lineTo(len - head, head);
  a.lineTo(len - head, shaft);
  a.lineTo(-len + head, shaft);
  a.lineTo(-len + head, head);
  a.closeSubpath();
  QTransform t;
  t.translate(16, 16);
  t.rotate(angle);
  return t.map(a);
}

QPainterPath fourArrows(double len)
{
  QPainterPath a = doubleArrow(len, 0);
  return a.united(doubleArrow(len, 90));
}

QPainterPath hourglass(QRectF box)
{
  QPainterPath g;
  const double l = box.left(), r = box.right(), t = box.top(), b = box.bottom(), cx = box.center().x(),
               cy = box.center().y();
  g.moveTo(l, t);
  g.lineTo(r, t);
  g.lineTo(cx + 1, cy);
  g.lineTo(r, b);
  g.lineTo(l, b);
  g.lineTo(cx - 1, cy);
  g.closeSubpath();
  return g;
}

void pointers(Sink& sink, const QString& folder)
{
  pointer(sink, folder, "NR_ARROW", [](QPainter& p) { outlined(p, arrowPath()); });
  pointer(sink, folder, "NR_IBEAM", [](QPainter& p) {
    QPainterPath i;
    i.addRect(QRectF(10, 3, 12, 3));
    i.addRect(QRectF(14.5, 5, 3, 22));
    i.addRect(QRectF(10, 26, 12, 3));
    outlined(p, i.simplified());
  });
  pointer(sink, folder, "NR_WAIT", [](QPainter& p) {
    outlined(p, hourglass(QRectF(8, 3, 16, 26)));
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawPolygon(QPolygonF({QPointF(12, 26), QPointF(20, 26), QPointF(16, 20)}));
  });
  pointer(sink, folder, "NR_CROSS", [](QPainter& p) {
    QPainterPath c;
    c.addRect(QRectF(14.5, 2, 3, 28));
    c.addRect(QRectF(2, 14.5, 28, 3));
    outlined(p, c.simplified());
  });
  pointer(sink, folder, "NR_UPARROW", [](QPainter& p) {
    QPainterPath a;
    a.moveTo(16, 1);
    a.lineTo(25, 11);
    a.lineTo(19, 11);
    a.lineTo(19, 30);
    a.lineTo(13, 30);
    a.lineTo(13, 11);
    a.lineTo(7, 11);
    a.closeSubpath();
    outlined(p, a);
  });
  pointer(sink, folder, "NR_SIZEALL", [](QPainter& p) { outlined(p, fourArrows(14)); });
  pointer(sink, folder, "NR_APPSTARTING", [](QPainter& p) {
    outlined(p, arrowPath());
    outlined(p, hourglass(QRectF(18, 16, 11, 15)));
  });
  pointer(sink, folder, "NR_SIZENWSE", [](QPainter& p) { outlined(p, doubleArrow(13, 45)); });
  pointer(sink, folder, "NR_SIZENESW", [](QPainter& p) { outlined(p, doubleArrow(13, -45)); });
  pointer(sink, folder, "NR_SIZEWE", [](QPainter& p) { outlined(p, doubleArrow(14, 0)); });
  pointer(sink, folder, "NR_SIZENS", [](QPainter& p) { outlined(p, doubleArrow(14, 90)); });
  pointer(sink, folder, "NR_SIZE", [](QPainter& p) {
    // The four arrows round a small frame, unlike the plain size-all cross.
    QPainterPath frame;
    frame.addRect(QRectF(10, 10, 12, 12));
    outlined(p, fourArrows(14).united(frame));
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(10, 10, 12, 12));
  });
  pointer(sink, folder, "NR_ICON", [](QPainter& p) {
    QPainterPath box;
    box.addRect(QRectF(6, 6, 20, 20));
    outlined(p, box);
    p.setPen(QPen(Qt::black, 1.2));
    p.drawRect(QRectF(11, 11, 10, 10));
  });
  pointer(sink, folder, "NR_HAND", [](QPainter& p) {
    p.scale(0.32, 0.32);
    hand(p, Qt::white, Qt::black, 3.5);
  });
  pointer(sink, folder, "NR_HELP", [](QPainter& p) {
    outlined(p, arrowPath());
    p.save();
    p.translate(16, 12);
    p.scale(0.16, 0.18);
    questionMark(p, Qt::black);
    p.restore();
  });
}

// ---- application: ":/shared/" ----

void trayFace(QPainter& p, const QColor& face, const QColor& features)
{
  disc(p, face, {50, 50}, 46);
  disc(p, features, {35, 40}, 7);
  disc(p, features, {65, 40}, 7);
  p.setPen(pen(features, 8));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(28, 36, 44, 38), 200 * 16, 140 * 16);
}

// The customer-module tray icons and their state marks; both the
// application and the client set carry them.
void trayIcons(Sink& sink, const QString& folder, bool withPlainRecording)
{
  const int s = 16;
  sink.add(folder, "tray_icon_standard.png", paint(s, s, [](QPainter& p) { trayFace(p, kDark, kOrange); }));
  sink.add(folder, "tray_icon_grau.png", paint(s, s, [](QPainter& p) { trayFace(p, kGrey, kLight); }));
  sink.add(folder, "tray_icon_show.png", paint(s, s, [](QPainter& p) {
             monitor(p, kDark, kLight);
             eye(p, kDark, {50, 43}, 22);
           }));
  auto recording = [](QPainter& p) { disc(p, kRed, {78, 22}, 20); };
  if (withPlainRecording)
    sink.add(folder, "tray_icon_recording.png", paint(s, s, [&](QPainter& p) {
               trayFace(p, kDark, kOrange);
               recording(p);
             }));
  sink.add(folder, "tray_icon_show_recording.png", paint(s, s, [&](QPainter& p) {
             monitor(p, kDark, kLight);
             eye(p, kDark, {44, 43}, 20);
             recording(p);
           }));
  sink.add(folder, "tray_icon_controling_recording.png", paint(s, s, [&](QPainter& p) {
             hand(p, kOrange, kDark, 5);
             recording(p);
           }));
  sink.add(folder, "trayicon_16x16_achtung.png", paint(s, s, [](QPainter& p) {
             polygon(p, kOrange, {{50, 4}, {97, 94}, {3, 94}});
             p.save();
             p.translate(10, 18);
             p.scale(0.8, 0.8);
             exclamation(p, kDark);
             p.restore();
           }));
  sink.add(folder, "trayicon_16x16_haken.png", paint(s, s, [](QPainter& p) {
             disc(p, kGreen, {50, 50}, 47);
             checkMark(p, kWhite, 14);
           }));
  sink.add(folder, "trayicon_16x16_hand.png", paint(s, s, [](QPainter& p) { hand(p, kOrange, kDark, 5); }));
}

void logoText(QPainter& p, const QString& text, const QRectF& box, const QColor& c, int pixelSize)
{
  QFont font(QStringLiteral("Interstate-Bold"));
  font.setPixelSize(pixelSize);
  p.setFont(font);
  p.setPen(c);
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void sharedPictures(Sink& sink, const QString& folder)
{
  sink.family(folder, "Settings", 32, 32, {kNormal, kHover}, [](QPainter& p, const QColor& c) { gear(p, c); });
  sink.family(folder, "Settings", 32, 32, {{"_normal_notification", kDark}, {"_hover_notification", kOrange}},
              [](QPainter& p, const QColor& c) {
                gear(p, c);
                disc(p, kWhite, {80, 20}, 20);
                disc(p, kRed, {80, 20}, 15);
              });
  sink.family(folder, "cancel_support_request", 20, 20, {kNormal, kDown}, [](QPainter& p, const QColor& c) {
    disc(p, c, {50, 50}, 47);
    cross(p, kWhite, 32, 11);
  });
  // The radio indicator: a dot inside the outline frame, both 18 x 18.
  sink.family(folder, "circle", 18, 18, {kUp, kDown, kDisabled},
              [](QPainter& p, const QColor& c) { disc(p, c, {50, 50}, 26); });
  sink.family(folder, "circle_outline", 18, 18, {kDown, {"_disabled", faint(kLine, 40)}},
              [](QPainter& p, const QColor& c) { ring(p, c.alpha() == 255 ? kLine : c, {50, 50}, 44, 8); });
  sink.family(folder, "close_small", 12, 12, {kUp, kDown}, [](QPainter& p, const QColor& c) { cross(p, c, 18, 16); });
  sink.family(folder, "copy", 17, 19, {kNormal, kHover, kDisabled}, [](QPainter& p, const QColor& c) {
    p.setPen(pen(c, 9));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(10, 8, 52, 58), 6, 6);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(36, 34, 54, 58), 6, 6);
  });
  sink.family(folder, "file_transfer", 22, 22, {kNormal, kHover, kDisabled}, [](QPainter& p, const QColor& c) {
    polygon(p, c, {{30, 8}, {52, 34}, {38, 34}, {38, 70}, {22, 70}, {22, 34}, {8, 34}});
    polygon(p, c, {{70, 92}, {92, 66}, {78, 66}, {78, 30}, {62, 30}, {62, 66}, {48, 66}});
  });
  sink.family(folder, "folder_border", 24, 24, {kUp, kDown, kDisabled}, [](QPainter& p, const QColor& c) {
    p.setPen(pen(c, 8));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({QPointF(8, 22), QPointF(38, 22), QPointF(46, 32), QPointF(92, 32), QPointF(92, 82),
                             QPointF(8, 82)}));
  });
  auto corners = [](QPainter& p, const QColor& c, bool inward) {
    for (int i = 0; i < 4; ++i) {
      p.save();
      p.translate(50, 50);
      p.rotate(90 * i);
      if (inward)
        lines(p, c, 9, {{-40, -16}, {-16, -16}, {-16, -40}});
      else
        lines(p, c, 9, {{-40, -18}, {-40, -40}, {-18, -40}});
      p.restore();
    }
  };
  sink.family(folder, "from_fullscreen", 24, 24, {kUp, kDown, kUpLight},
              [&](QPainter& p, const QColor& c) { corners(p, c, true); });
  sink.family(folder, "to_fullscreen", 24, 24, {kUp, kDown, kDisabled, kUpLight},
              [&](QPainter& p, const QColor& c) { corners(p, c, false); });
  sink.family(folder, "haken", 18, 18, {kUp, kDown, kDisabled},
              [](QPainter& p, const QColor& c) { checkMark(p, c, 13); });
  auto info = [](QPainter& p, const QColor& circle, const QColor& symbol) {
    disc(p, circle, {50, 50}, 46);
    letterI(p, symbol);
  };
  sink.family(folder, "info", 26, 26, {kUp, kDown, kDisabled},
              [&](QPainter& p, const QColor& c) { info(p, c, kWhite); });
  // The flipped form: a white circle with the symbol in the pressed colour.
  sink.family(folder, "info", 26, 26, {{"_down_flipped", kOrange}}, [&](QPainter& p, const QColor& c) {
    disc(p, kOrange, {50, 50}, 46);
    disc(p, kWhite, {50, 50}, 40);
    letterI(p, c);
  });
  sink.family(folder, "info_exclamation", 26, 26, {kDown}, [](QPainter& p, const QColor& c) {
    disc(p, c, {50, 50}, 46);
    exclamation(p, kWhite);
  });
  sink.family(folder, "record", 22, 22, {kNormal, kHover, kActive, kDisabled}, [](QPainter& p, const QColor& c) {
    ring(p, c, {50, 50}, 40, 10);
    disc(p, c, {50, 50}, 22);
  });
  sink.family(folder, "remoteshortcuts", 24, 24, {kUp, kDown, kDisabled}, [](QPainter& p, const QColor& c) {
    p.setPen(pen(c, 7));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(6, 24, 88, 52), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 5; ++col) p.drawRect(QRectF(16 + col * 15, 34 + row * 14, 9, 8));
    p.drawRect(QRectF(28, 62, 44, 6));
  });
  // Status: green, amber and red dots, told apart at a glance.
  const struct {
    const char* name;
    QColor colour;
  } statuses[] = {{"status_online", kGreen}, {"status_busy", kOrange}, {"status_offline", kRed}};
  for (const auto& s : statuses)
    sink.add(folder, QLatin1String(s.name) + QStringLiteral(".png"), paint(16, 16, [&](QPainter& p) {
               disc(p, s.colour.darker(130), {50, 50}, 44);
               disc(p, s.colour, {50, 50}, 36);
             }));
  const struct {
    const char* name;
    QColor colour;
  } notes[] = {{"chat_notify_orange", kOrange}, {"chat_notify_dark", kDark}};
  for (const auto& n : notes)
    sink.add(folder, QLatin1String(n.name) + QStringLiteral(".png"), paint(20, 20, [&](QPainter& p) {
               disc(p, n.colour, {50, 50}, 48);
             }));
  trayIcons(sink, folder, true);
  sink.add(folder, "UpArrow.png", paint(16, 16, [](QPainter& p) { arrowUp(p, kDark); }));
  sink.add(folder, "triangle_up_grey.png", paint(10, 6, [](QPainter& p) { polygon(p, kGrey, {{0, 100}, {50, 0}, {100, 100}}); }));
  sink.add(folder, "triangle_down_grey.png",
           paint(10, 6, [](QPainter& p) { polygon(p, kGrey, {{0, 0}, {100, 0}, {50, 100}}); }));
  sink.add(folder, "triangle_down_grey_w_left_gap.png",
           paint(15, 6, [](QPainter& p) { polygon(p, kGrey, {{33, 0}, {100, 0}, {66, 100}}); }));
  sink.add(folder, "triangle_down_grey_w_left_gap_and_line.png", paint(15, 16, [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kLine);
             p.drawRect(QRectF(0, 0, 100.0 / 15, 100));
             polygon(p, kGrey, {{33, 31}, {100, 31}, {66, 69}});
           }));
  sink.add(folder, "triangle_right_grey.png",
           paint(6, 10, [](QPainter& p) { polygon(p, kGrey, {{0, 0}, {100, 50}, {0, 100}}); }));
  sink.add(folder, "triangle_right_white.png",
           paint(6, 10, [](QPainter& p) { polygon(p, kWhite, {{0, 0}, {100, 50}, {0, 100}}); }));
  sink.add(folder, "lock_up.png",
           paint(16, 16, [](QPainter& p) { padlock(p, kDark, kDark, QRectF(20, 6, 60, 88)); }));
  sink.add(folder, "tabs_32x32.png", paint(32, 32, [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kDark);
             p.drawRect(QRectF(8, 30, 84, 60));
             p.drawRect(QRectF(8, 12, 26, 14));
             p.setBrush(faint(kDark, 120));
             p.drawRect(QRectF(38, 12, 26, 14));
             p.drawRect(QRectF(68, 12, 24, 14));
           }));
  sink.add(folder, "tools_32x32.png", paint(32, 32, [](QPainter& p) {
             p.setPen(pen(kDark, 12));
             p.drawLine(QPointF(24, 76), QPointF(62, 38));
             ring(p, kDark, {70, 30}, 16, 10);
             p.setPen(pen(kDark, 12));
             p.drawLine(QPointF(24, 24), QPointF(76, 76));
           }));
  sink.add(folder, "Invisible_25x25.png", paint(25, 25, [](QPainter& p) {
             eye(p, kDark, {50, 50}, 36);
             lines(p, kDark, 8, {{16, 84}, {84, 16}});
           }));
  sink.add(folder, "Upload.png", paint(24, 24, [](QPainter& p) {
             arrowUp(p, kWhite);
             p.setPen(Qt::NoPen);
             p.setBrush(kWhite);
             p.drawRect(QRectF(14, 92, 72, 8));
           }));
  sink.add(folder, "norvaleSupportLine.png", paint(160, 24, [](QPainter& p) {
             p.save();
             p.scale(0.24, 0.24);
             trayFace(p, kOrange, kDark);
             p.restore();
             logoText(p, QStringLiteral("norvale Support"), QRectF(30, 0, 130, 24), kLight, 16);
           }, false));
  sink.add(folder, "2013_norvale_logo.png", paint(140, 40, [](QPainter& p) {
             p.save();
             p.scale(0.4, 0.4);
             trayFace(p, kOrange, kDark);
             p.restore();
             logoText(p, QStringLiteral("norvale"), QRectF(46, 0, 94, 40), kDark, 22);
           }, false));
  sink.add(folder, "faces.ico", paint(256, 256, [](QPainter& p) { trayFace(p, kOrange, kDark); }));
}

// ---- application: ":/emoticon/" ----

void face(QPainter& p)
{
  disc(p, QColor(80, 60, 10), {50, 50}, 49);
  disc(p, QColor(255, 205, 60), {50, 50}, 43);
}

void eyes(QPainter& p)
{
  disc(p, kDark, {35, 38}, 7);
  disc(p, kDark, {65, 38}, 7);
}

void mouth(QPainter& p, int startDeg, int spanDeg, QRectF box)
{
  p.setPen(pen(kDark, 8));
  p.setBrush(Qt::NoBrush);
  p.drawArc(box, startDeg * 16, spanDeg * 16);
}

void emoticons(Sink& sink, const QString& folder)
{
  const struct {
    const char* word;
    std::function<void(QPainter&)> draw;
  } emoticons[] = {
      {"joy",
       [](QPainter& p) {
         face(p);
         eyes(p);
         QPainterPath m;
         m.moveTo(26, 56);
         m.lineTo(74, 56);
         m.quadTo(72, 84, 50, 84);
         m.quadTo(28, 84, 26, 56);
         p.setPen(Qt::NoPen);
         p.setBrush(kDark);
         p.drawPath(m);
       }},
      {"need_help",
       [](QPainter& p) {
         disc(p, kRed, {50, 50}, 49);
         p.setPen(Qt::NoPen);
         p.setBrush(kWhite);
         p.drawRect(QRectF(40, 18, 20, 64));
         p.drawRect(QRectF(18, 40, 64, 20));
       }},
      {"grin",
       [](QPainter& p) {
         face(p);
         eyes(p);
         mouth(p, 200, 140, QRectF(24, 30, 52, 46));
       }},
      {"yes",
       [](QPainter& p) {
         disc(p, kGreen, {50, 50}, 49);
         checkMark(p, kWhite, 14);
       }},
      {"coffee",
       [](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(120, 72, 30));
         p.drawRoundedRect(QRectF(14, 36, 52, 52), 10, 10);
         ring(p, QColor(120, 72, 30), {70, 58}, 14, 8);
         lines(p, kGrey, 6, {{30, 28}, {34, 18}, {30, 8}});
         lines(p, kGrey, 6, {{48, 28}, {52, 18}, {48, 8}});
       }},
      {"clap",
       [](QPainter& p) {
         p.save();
         p.translate(50, 50);
         p.rotate(-20);
         p.translate(-50, -50);
         hand(p, QColor(255, 205, 60), QColor(80, 60, 10), 5);
         p.restore();
         lines(p, kOrange, 6, {{10, 20}, {18, 28}});
         lines(p, kOrange, 6, {{8, 42}, {18, 42}});
       }},
      {"no",
       [](QPainter& p) {
         disc(p, kRed, {50, 50}, 49);
         cross(p, kWhite, 28, 14);
       }},
      {"break",
       [](QPainter& p) {
         disc(p, kDark, {50, 50}, 49);
         p.setPen(Qt::NoPen);
         p.setBrush(kWhite);
         p.drawRect(QRectF(32, 28, 12, 44));
         p.drawRect(QRectF(56, 28, 12, 44));
       }},
      {"presentation",
       [](QPainter& p) {
         p.setPen(pen(kDark, 6));
         p.setBrush(kWhite);
         p.drawRect(QRectF(8, 10, 84, 56));
         lines(p, kDark, 6, {{50, 66}, {30, 94}});
         lines(p, kDark, 6, {{50, 66}, {70, 94}});
         lines(p, kOrange, 8, {{20, 54}, {40, 36}, {56, 46}, {80, 22}});
       }},
      {"support",
       [](QPainter& p) {
         ring(p, kWhite, {50, 50}, 36, 22);
         p.setPen(pen(kRed, 22));
         p.setBrush(Qt::NoBrush);
         for (int i = 0; i < 4; ++i) p.drawArc(QRectF(14, 14, 72, 72), (i * 90 + 25) * 16, 40 * 16);
         ring(p, kDark, {50, 50}, 48, 3);
         ring(p, kDark, {50, 50}, 24, 3);
       }},
      {"phone",
       [](QPainter& p) {
         QPainterPath r;
         r.moveTo(18, 10);
         r.lineTo(36, 10);
         r.lineTo(42, 30);
         r.lineTo(32, 40);
         r.quadTo(44, 60, 60, 68);
         r.lineTo(70, 58);
         r.lineTo(90, 64);
         r.lineTo(90, 82);
         r.quadTo(86, 92, 74, 90);
         r.quadTo(16, 78, 10, 24);
         r.quadTo(10, 12, 18, 10);
         p.setPen(Qt::NoPen);
         p.setBrush(kDark);
         p.drawPath(r);
       }},
      {"clock",
       [](QPainter& p) {
         disc(p, kDark, {50, 50}, 49);
         disc(p, kWhite, {50, 50}, 41);
         lines(p, kDark, 8, {{50, 22}, {50, 50}, {70, 62}});
       }},
      {"sad",
       [](QPainter& p) {
         face(p);
         eyes(p);
         mouth(p, 20, 140, QRectF(28, 60, 44, 36));
       }},
      {"surpise",
       [](QPainter& p) {
         face(p);
         eyes(p);
         ring(p, kDark, {50, 68}, 10, 7);
       }},
      {"unsure",
       [](QPainter& p) {
         face(p);
         eyes(p);
         lines(p, kDark, 8, {{30, 68}, {70, 66}});
       }},
  };
  for (const auto& e : emoticons)
    sink.add(folder, QStringLiteral("emoticon_") + QLatin1String(e.word) + QStringLiteral(".png"),
             paint(14, 14, e.draw));
}

// ---- client: ":/client/" ----

void clientPictures(Sink& sink, const QString& folder)
{
  trayIcons(sink, folder, false);
  sink.add(folder, "check_green.png", paint(20, 14, [](QPainter& p) { checkMark(p, kGreen, 16); }));
  sink.add(folder, "info_hover.png", paint(17, 17, [](QPainter& p) {
             disc(p, kOrange, {50, 50}, 47);
             letterI(p, kWhite);
           }));
  // Switched on (hover) in the marked colour, off in the dark one.
  const State states[] = {{"_normal", kDark}, {"_hover", kOrange}};
  for (const State& s : states) {
    sink.add(folder, QStringLiteral("remote_view") + QLatin1String(s.suffix) + QStringLiteral(".png"),
             paint(22, 22, [&](QPainter& p) {
               monitor(p, s.colour, kWhite);
               eye(p, s.colour, {50, 43}, 22);
             }));
    sink.add(folder, QStringLiteral("remote_control") + QLatin1String(s.suffix) + QStringLiteral(".png"),
             paint(22, 22, [&](QPainter& p) { hand(p, s.colour, s.colour, 0); }));
  }
}

}  // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  // The logos are written in the bold face of the user interface.
  const QString font = root + "/libs/shared_app_elements/resources/fonts/Interstate-Bold2.ttf";
  if (QFontDatabase::addApplicationFont(font) < 0) {
    std::fprintf(stderr, "make-ui-assets: cannot load %s (run make-fonts.py first)\n", qPrintable(font));
    return 1;
  }
  Sink sink;
  dialogIcons(sink, "libs/shared_app_elements/resources/shared_app_elements/res/");
  pointers(sink, "libs/shared_app_elements/resources/shared_app_elements/res/");
  sharedPictures(sink, "libs/application/src/presentation/UI/resources/shared/");
  emoticons(sink, "libs/application/src/presentation/UI/resources/emoticon/");
  clientPictures(sink, "applications/client/src/presentation/UI/resources/client/");
  return sink.write(root) ? 0 : 1;
}
