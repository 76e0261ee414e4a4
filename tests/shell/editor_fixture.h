// The editor started in the test process: a private settings store and
// printer, a private runtime folder (for the main-window marker), message
// boxes recorded and answered, and the way out through the Exit command.
#pragma once

#include "shell/zvapp.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

class QApplication;
class CMainFrame;
class CChildFrame;
class CZvView;
class CZvDoc;

QApplication& TestQt();

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void RegisterPrinter(const std::string& name = "Zelvo Label Printer");
    // Starts the editor with the arguments; TRUE when start-up went through.
    BOOL Start(const std::vector<std::string>& args = {});
    // Ends the editor through its Exit command and runs exit processing.
    int Exit();
    CMainFrame* Main() const;
    CChildFrame* ActiveChild() const;
    CZvView* ActiveView() const;
    CZvDoc* ActiveDoc() const;
    void Pump(int ms = 0);
    // Chooses the main menu bar's entry as a click does, after the update
    // pass its pop-up runs when it opens; fails when it is missing or disabled.
    void ChooseMenuEntry(UINT id);
    // Environment for a zvdesign started by the test.
    QStringList ChildEnvironment() const;
    // The label's bytes as saving it writes them, for undo and redo checks.
    QByteArray Saved(CZvDoc* label);

    QTemporaryDir dir;
    std::unique_ptr<CZvApp> app;
    std::vector<std::string> boxes;
    int answer = IDNO;
};
