// The command table (resources/Commands.def): every command of the menus, tool bars and pop-up
// menus with its menu text and shortcut, and its prompt string (status line, tool tip, button
// text) from the string table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct CommandRow {
    uint32_t id;
    std::string_view text;     // with its "&" mnemonic, never a "\t" part
    std::string_view shortcut; // Qt's portable key text, "std:" and a standard key's name, or empty
};

// Command ids the program's own code names.
enum CommandId : uint32_t {
    kCmdBack = 32771,
    kCmdForward = 32772,
    kCmdStop = 32773,
    kCmdRefresh = 32774,
    kCmdHome = 32775,
    kCmdBackToMap = 32789,
    kCmdOpenLocation = 32793,
    kCmdHomePage = 32800,
    kCmdMailSupport = 32801,
    kCmdWelcomePage = 32807,
    kCmdDebugDump = 32825,
    kCmdLogging = 32826,
    kCmdNoTips = 32834,
    kCmdShowTips = 32835,
    kCmdPublish = 32837,
    kCmdDebugCommand = 32846,
    kCmdRuleUpdatesAutomatic = 32881,
    kCmdRuleUpdatesOff = 32882,
    kCmdRuleUpdatesNow = 32883,
    kCmdZoomIn = 32892,
    kCmdZoomOut = 32893,
    kCmdZoomNormal = 32894,
    kCmdPerformanceLogging = 32898,
    kCmdDebugSave = 32907,
    kCmdOptions = 32788,
    kCmdNew = 57600,
    kCmdOpen = 57601,
    kCmdPageSetup = 57605,
    kCmdPrint = 57607,
    kCmdPrintPreview = 57609,
    kCmdRecentFile = 57616,
    kCmdCopy = 57634,
    kCmdCut = 57635,
    kCmdPaste = 57637,
    kCmdUndo = 57643,
    kCmdAbout = 57664,
    kCmdExit = 57665,
    kCmdHelpTopics = 57670,
    kCmdToolbar = 59392,
    kCmdStatusBar = 59393,
};

// The string whose text the Back to Map command shows in the menu ("Back to &Report\tCtrl+M").
inline constexpr uint32_t kIdsBackToReport = 10008;

std::span<const CommandRow> GetCommandTable();
// The row of id; null for an id the table does not hold.
const CommandRow* FindCommand(uint32_t id);

// The text a command shows in menus: the table's text, "..." after New, the text of string
// 10008 for Back to Map, "_PRODUCT_" replaced; without a "\t" part. Empty for an unknown id.
std::string CommandMenuText(uint32_t id);

struct CommandPrompt {
    std::string status;     // the status-bar line
    std::string toolTip;
    std::string buttonText; // the tool-bar text: the third line, else the tool tip
};
// The prompt string of id, "_PRODUCT_" replaced; empty parts when there is none.
CommandPrompt GetCommandPrompt(uint32_t id);
