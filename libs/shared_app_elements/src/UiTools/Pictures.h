#pragma once
// Showing a picture in a label at the label's size. Main thread only.
class QLabel;
class QPixmap;

namespace tools {

// Shows `picture` in the label scaled to the size of the picture the label
// shows now, or to the label's own size when it shows none, keeping the
// aspect ratio with smooth transformation. A null label or picture is ignored.
void assignScaled(QLabel* label, const QPixmap* picture);

}  // namespace tools
