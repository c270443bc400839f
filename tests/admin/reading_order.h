#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QLabel>
#include <QTextLayout>
#include <QTextOption>

namespace tilmo::test {

// Where the characters of a one-line text are drawn in a given font and direction (a label's
// own, for a label): the middle of each character's place from the left edge.
class DrawnOrder
{
public:
    explicit DrawnOrder(const QLabel *label)
        : DrawnOrder(label->text(), label->font(), label->layoutDirection())
    {
    }
    DrawnOrder(const QString &text, const QFont &font, Qt::LayoutDirection direction)
        : text_(text)
        , layout_(text_, font)
    {
        QTextOption option;
        option.setTextDirection(direction);
        layout_.setTextOption(option);
        layout_.beginLayout();
        QTextLine line = layout_.createLine();
        line.setLineWidth(1e6);
        layout_.endLayout();
    }

    // The middle of the glyph drawn for the character at `index` of the text (a code unit
    // index).
    qreal middleOf(qsizetype index) const
    {
        qreal x = 0;
        for (const QGlyphRun &run : layout_.glyphRuns(int(index), 1))
            if (!run.glyphIndexes().isEmpty())
                x = run.boundingRect().center().x();
        return x;
    }

    // The middle of the first occurrence of `part` in the text; -1 when it is not there.
    qreal middleOf(const QString &part) const
    {
        const qsizetype at = text_.indexOf(part);
        if (at < 0)
            return -1;
        return middleOf(at);
    }

    // Whether `part` is drawn in its own order, first character leftmost (Latin text read left
    // to right).
    bool readsLeftToRight(const QString &part) const
    {
        const qsizetype at = text_.indexOf(part);
        if (at < 0)
            return false;
        qreal last = -1e9;
        for (qsizetype i = at; i < at + part.size(); ++i) {
            if (text_.at(i).isSpace())
                continue;
            const qreal x = middleOf(i);
            if (x <= last)
                return false;
            last = x;
        }
        return true;
    }

    const QString &text() const { return text_; }

private:
    QString text_;
    QTextLayout layout_;
};

} // namespace tilmo::test
