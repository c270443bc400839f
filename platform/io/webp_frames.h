#pragma once

#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

namespace tilmo {

// The frames of a WebP file (animated or still) read one at a time, as Qt's image reader
// composes them (the same pixels, ARGB32), holding no more than it must: the container is
// read once for where each frame lies, then each frame's own bytes are read from the file
// when it is asked for. A file whose frames each cover the whole picture (every animation the
// artwork tool writes) keeps no canvas: any frame is decoded straight, in any order. Others
// keep one canvas and build a frame on those before it, from the last one that covers all.
class WebpFrames
{
public:
    // Reads the container; nothing when the file is missing or not WebP.
    explicit WebpFrames(const QString &path);
    ~WebpFrames();
    WebpFrames(const WebpFrames &) = delete;
    WebpFrames &operator=(const WebpFrames &) = delete;

    bool isNull() const { return frames_.isEmpty(); }
    QSize size() const { return size_; }
    int count() const { return int(frames_.size()); }
    // Each frame's delay as the file gives it (0 for a still picture or a frame without one).
    QList<int> delays() const;

    // Frame `index` (0 ≤ index < count()) as a picture of size(); null if it cannot be
    // decoded. The file stays open until release().
    QImage frame(int index);
    // Lets go of the file and the canvas: the next frame() opens the file again.
    void release();
    // The canvas a file of frames built on each other keeps.
    qint64 heldBytes() const { return canvas_.sizeInBytes(); }

private:
    struct Frame
    {
        qint64 at = 0; // where its bytes start in the file
        int bytes = 0;
        QRect rect;
        int delay = 0;
        bool alpha = false;      // the frame's own pixels may be translucent
        bool blend = false;      // drawn over what lies under it
        bool clearAfter = false; // the next frame starts on its rectangle cleared
        bool whole = false;      // covers the picture and replaces what lay under it
    };
    bool decodeInto(const Frame &f, QImage &into);
    bool compose(int index);

    QString path_;
    QSize size_;
    bool alpha_ = false; // the file's own flag, which sets how Qt's reader draws frames
    bool animated_ = false;
    QList<Frame> frames_;
    bool allWhole_ = false;
    std::unique_ptr<QFile> file_;
    QImage canvas_; // frames built on the ones before: the frame canvasAt_
    int canvasAt_ = -1;
};

} // namespace tilmo
