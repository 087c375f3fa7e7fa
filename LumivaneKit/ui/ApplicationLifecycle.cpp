#include "LumivaneKit/ui/ApplicationLifecycle.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "LumivaneKit/pipeline/cli/CommandLine.h"

namespace lumivane {
namespace {

// What the platform said while the application object was being made, held back so
// that a failed start shows our line alone.
struct HeldMessage {
    QtMsgType type;
    std::string file, function, category;
    bool hasFile, hasFunction, hasCategory;
    int line;
    QString text;
};

std::mutex heldMutex;
std::vector<HeldMessage> heldMessages;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // The platform gives up on opening any window and would abort after this call.
        const std::string message =
            "lumivane: the desktop application cannot open its window (no display could be opened); "
            "these are its command-line switches:\n" +
            cli::commandLineSwitches();
        std::fputs(message.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    const std::lock_guard lock(heldMutex);
    heldMessages.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                            context.category ? context.category : "", context.file != nullptr,
                            context.function != nullptr, context.category != nullptr, context.line, text});
}

}  // namespace

std::unique_ptr<QApplication> createApplicationOrExit(int& argc, char** argv) {
    const QtMessageHandler previous = qInstallMessageHandler(holdMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(heldMutex);
        held.swap(heldMessages);
    }
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(m.hasFile ? m.file.c_str() : nullptr, m.line,
                                         m.hasFunction ? m.function.c_str() : nullptr,
                                         m.hasCategory ? m.category.c_str() : nullptr);
        previous(m.type, context, m.text);
    }
    return application;
}

QuitOnSignal::QuitOnSignal(std::function<void()> quit, QObject* parent)
    : QObject(parent), notifier_(new QSocketNotifier(relay_.descriptor(), QSocketNotifier::Read, this)),
      quit_(std::move(quit)) {
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // Once only: the pipe stays readable, and a second signal no longer comes here.
        notifier_->setEnabled(false);
        if (quit_) quit_();
    });
}

QuitOnSignal::~QuitOnSignal() {
    // The notifier goes before the relay closes the descriptor it watches.
    delete notifier_;
}

}  // namespace lumivane
