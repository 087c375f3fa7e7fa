#pragma once
// The bar at the top of the window: the product logo, the file-opening actions, the
// watch-folder button and the client brand list. Every button is always enabled.
//
// Main thread only.

#include <QWidget>

namespace lumivane {

class LumivaneViewModel;
class LVButton;

class StudioHeaderBar : public QWidget {
    Q_OBJECT
public:
    explicit StudioHeaderBar(LumivaneViewModel& vm, QWidget* parent = nullptr);

    LVButton* openButton() const { return openButton_; }
    LVButton* batchButton() const { return batchButton_; }
    LVButton* demoButton() const { return demoButton_; }
    LVButton* watchButton() const { return watchButton_; }
    LVButton* clientListButton() const { return clientListButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshWatchButton();

    LumivaneViewModel& vm_;
    LVButton* openButton_ = nullptr;
    LVButton* batchButton_ = nullptr;
    LVButton* demoButton_ = nullptr;
    LVButton* watchButton_ = nullptr;
    LVButton* clientListButton_ = nullptr;
};

}  // namespace lumivane
