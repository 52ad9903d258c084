#pragma once

class QString;
class QWidget;

// Asks before anything is deleted. One stray Enter must not remove a file or a
// folder tree: Cancel holds the focus and answers Enter and Escape; Yes takes a
// click, Alt+Y or Space, and never becomes the default when it gets the focus.
// True only when Yes was chosen.
bool AskBeforeDelete(QWidget* parent, const QString& title, const QString& text);
