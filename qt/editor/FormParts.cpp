/*
 * Builds named child widgets at fixed places and turns UTF-8 strings into Qt lists. Each widget
 * belongs to the parent passed in, which deletes it.
 */
#include "qt/editor/FormParts.h"

#include "qt/editor/Glyphs.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

namespace tokinoe::editor {

QStringList Items(const std::vector<std::string>& utf8)
{
    QStringList items;
    for (const std::string& s : utf8)
        items << QString::fromStdString(s);
    return items;
}

QToolButton* FlatButton(QWidget* parent, const char* name, int x, int y, int w, int h, const char* hint,
                        int glyph)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(U(name));
    b->setGeometry(x, y, w, h);
    b->setAutoRaise(true);
    // A click then leaves the focus where it was, such as in a field being edited.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(MakeGlyph(static_cast<TGlyph>(glyph)));
    if (hint)
        b->setToolTip(U(hint));
    return b;
}

QComboBox* MakeList(QWidget* parent, const char* name, QRect geometry, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(U(name));
    c->addItems(items);
    c->setGeometry(geometry);
    c->setEditable(false);
    return c;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(U(name));
    l->move(x, y);
    // No layout sizes the label, so it is fitted to its text here; a longer text set later needs
    // this call again.
    l->adjustSize();
    return l;
}

}  // namespace tokinoe::editor
