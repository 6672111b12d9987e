// What the program's own pages may call through window.external: plain C++, so that the web
// engine's bridge and the window's members meet without each other's headers. The bridge converts
// the page's arguments (text with String(x), integers with ToInt32) before it calls, asks the
// own-page policy (SetOwnPagePolicy) about the page first, and answers a refused call with the
// member's default.
#pragma once

#include <cstdint>
#include <string>

#include "platform/browser/BrowserEngine.h"

class IScriptInterface {
public:
    virtual ~IScriptInterface() = default;

    // The two read-only fields.
    virtual std::string Version() = 0;
    virtual std::string SupportInfo() = 0;

    virtual void ShowHelp() = 0;
    virtual void Print() = 0;
    virtual void PageSetup() = 0;
    virtual void NewMap(const std::string& address) = 0;
    virtual void CheckSite(const std::string& address) = 0;
    virtual void ViewSource(int32_t pageId, int32_t line, int32_t column) = 0;
    virtual bool RuleOptions(const std::string& ruleId) = 0;
    virtual bool PageOptions(const std::string& page) = 0;
    virtual bool GetRuleEnabled(const std::string& ruleId) = 0;
    virtual std::string GetRuleHelp(const std::string& ruleId) = 0;
    virtual void SetAutoUpdate(int32_t value) = 0;
    virtual bool NewTask() = 0;
    virtual bool EditTask(const std::string& name) = 0;
    // rect: the element's rectangle in the view widget's logical coordinates; all zero for
    // anything but an element.
    virtual bool TaskOptions(const BrowserRect& rect, const std::string& name) = 0;
};
