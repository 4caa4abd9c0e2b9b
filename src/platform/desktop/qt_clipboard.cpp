/*
 * Copies Text to the system clipboard as a QString; does nothing when Qt returns no clipboard.
 */
#include "platform/desktop/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/qt_text.h"

void QtClipboard::SetText(const Text& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(ToQString(text), QClipboard::Clipboard);
    }
}
