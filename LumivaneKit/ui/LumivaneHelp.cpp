/*
 * Locates the help page on disk and hands it to the desktop, with a warning box as the fallback.
 * open passes the result of documentURL to openPage; documentURL picks a folder from
 * bundleCandidates with findBundle and looks inside it with pageIn. An empty optional means "not
 * found" all along this chain, so a missing folder and a missing page end in the same alert.
 */
#include "LumivaneKit/ui/LumivaneHelp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "LumivaneKit/state/DesktopOpen.h"

namespace lumivane {
namespace {

void showAlert() {
    // Application-modal without a nested event loop, so queued results keep arriving.
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Lumivane Help"),
                                  QString::fromUtf8(LumivaneHelp::alertMessage), QMessageBox::Ok,
                                  QApplication::activeWindow());
    alert->setInformativeText(QString::fromUtf8(LumivaneHelp::alertInformation));
    alert->setDefaultButton(QMessageBox::Ok);
    alert->setWindowModality(Qt::ApplicationModal);
    // open() returns at once and no pointer to the box is kept, so the box has to delete itself
    // when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

}  // namespace

QStringList LumivaneHelp::bundleCandidates() {
    const QString bundle = QString::fromUtf8(bundleName);
    const QDir executableDir(QCoreApplication::applicationDirPath());
    // cleanPath resolves the ".." in the text alone: an executable in /usr/bin gives
    // /usr/share/lumivane/ plus the folder name.
    QStringList candidates{executableDir.filePath(bundle),
                           QDir::cleanPath(executableDir.filePath(QStringLiteral("../share/lumivane/") + bundle))};
#ifdef LUMIVANE_BUILD_RESOURCE_DIR
    candidates << QDir(QStringLiteral(LUMIVANE_BUILD_RESOURCE_DIR)).filePath(bundle);
#endif
    return candidates;
}

std::optional<QString> LumivaneHelp::findBundle(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir()) {
            return QFileInfo(candidate).absoluteFilePath();
        }
    }
    return std::nullopt;
}

std::optional<QString> LumivaneHelp::pageIn(const std::optional<QString>& bundle) {
    if (!bundle) {
        return std::nullopt;
    }
    const QFileInfo page(QDir(*bundle).filePath(QString::fromUtf8(pageName)));
    if (!page.isFile()) {
        return std::nullopt;
    }
    return page.absoluteFilePath();
}

std::optional<QString> LumivaneHelp::documentURL() {
    // A failed search is remembered as well: a folder that appears later is not noticed until the
    // program restarts.
    static const std::optional<QString> bundle = findBundle(bundleCandidates());
    return pageIn(bundle);
}

void LumivaneHelp::open() { openPage(documentURL()); }

void LumivaneHelp::openPage(const std::optional<QString>& page) {
    if (!page) {
        showAlert();
        return;
    }
    DesktopOpen::openFile(*page, [](bool opened) {
        // The outcome arrives through this callback, so a failed open shows its alert from here,
        // not from openPage itself.
        if (!opened) {
            showAlert();
        }
    });
}

}  // namespace lumivane
