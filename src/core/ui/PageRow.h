#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QToolButton>

// The pieces the settings pages and the small tool windows build their rows from, so that a
// caption, a rule or a drop-down field looks the same on every page.
namespace pagerow {

// A caption in one of the named colours; strong ones are the section titles.
QLabel* label(const QString& text, const char* colour, QWidget* parent, bool strong = false);

// A page's heading: its title, half again as large as the text and bold.
QLabel* heading(const QString& text, QWidget* parent);

// A one-pixel rule between sections.
QFrame* separator(QWidget* parent);

// A field that opens a drop-down list: the chosen value on the left, an arrow on the right.
// greyWhenDisabled: a disabled field shows in the muted colours (pages that disable fields).
QPushButton* dropDownField(const char* name, int width, QWidget* parent,
                           bool greyWhenDisabled = false);

// A square icon button of a tool bar that never takes the keyboard focus from the content.
QToolButton* iconButton(const char* name, const char* image, const QString& tip, int size,
                        QWidget* parent);

}  // namespace pagerow
