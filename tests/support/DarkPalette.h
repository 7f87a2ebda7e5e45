#pragma once

// A dark palette such as a desktop's dark colour scheme gives: a dark window, light text.

#include <QPalette>

namespace quaddle {

inline QPalette DarkPalette() {
    const QColor text(0xe0e0e0);
    QPalette dark(/*windowText*/ text, /*button*/ QColor(0x424242), /*light*/ QColor(0x5a5a5a),
                  /*dark*/ QColor(0x232323), /*mid*/ QColor(0x2e2e2e), /*text*/ text,
                  /*brightText*/ QColor(0xffffff), /*base*/ QColor(0x2a2a2a),
                  /*window*/ QColor(0x353535));
    dark.setColor(QPalette::Midlight, QColor(0x4a4a4a));
    dark.setColor(QPalette::Shadow, QColor(0x141414));
    dark.setColor(QPalette::Highlight, QColor(0x2f65ca));
    dark.setColor(QPalette::HighlightedText, QColor(0xffffff));
    dark.setColor(QPalette::Link, QColor(0x8ab4f8));
    dark.setColor(QPalette::LinkVisited, QColor(0xc58af9));
    dark.setColor(QPalette::AlternateBase, QColor(0x303030));
    dark.setColor(QPalette::ToolTipBase, QColor(0x353535));
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, QColor(0x9e9e9e));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(QPalette::Disabled, role, QColor(0x808080));
    }
    return dark;
}

}  // namespace quaddle
