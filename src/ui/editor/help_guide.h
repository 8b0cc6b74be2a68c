#pragma once

#include <QUrl>

namespace vm {

// The user guide on the application's web site: "https://vellomark.app/vellomark/guide".
QUrl helpGuideURL();

// The Help menu's "Vellomark Help": opens the guide in the default browser. Main thread.
void openHelpGuide();

}  // namespace vm
