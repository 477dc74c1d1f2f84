// Small builders the editor's pages share.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;
class QWidget;

namespace tokinoe::editor {

inline QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList Items(const std::vector<std::string>& utf8);

// A flat tool button with a glyph (a TGlyph) and a tooltip (none when null).
QToolButton* FlatButton(QWidget* parent, const char* name, int x, int y, int w, int h, const char* hint,
                        int glyph);
// A fixed list.
QComboBox* MakeList(QWidget* parent, const char* name, QRect geometry, const QStringList& items);
QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, const QString& text);

}  // namespace tokinoe::editor
