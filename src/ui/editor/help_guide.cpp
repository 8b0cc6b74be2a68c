#include "ui/editor/help_guide.h"

#include "platform/desktop/workspace.h"

namespace vm {

QUrl helpGuideURL() {
    return QUrl("https://vellomark.app/vellomark/guide");
}

void openHelpGuide() {
    const QUrl url = helpGuideURL();
    if (url.isValid())
        workspace::openUrl(url);
}

}  // namespace vm
