// The form view: a web view of its own that shows one page of the program's (the rule options
// dialog's) and hands its buttons' clicks to C++ together with the values of its form. The page
// runs no script of its own; a binding of ours in the application's script world finds the
// buttons and sends the form, so C++ never reads the page back. The view loads only the address
// given to Show and answers only while that address is the document it shows.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/browser/BrowserEngine.h"

// One control of the form as the page sent it: its text, the selected option's value, or for a
// check box "true" or "false"; changed when the person changed it (against its default).
struct FormField {
    std::string value;
    bool changed = false;
};

// The controls of a form by id; the first control of an id wins.
class FormValues {
public:
    // False (and nothing changes) when the id is there already.
    bool Add(std::string id, std::string value, bool changed)
    {
        return m_fields.try_emplace(std::move(id), FormField{std::move(value), changed}).second;
    }
    // Null when the form has no control of that id.
    const FormField* Find(std::string_view id) const
    {
        auto found = m_fields.find(id);
        return found == m_fields.end() ? nullptr : &found->second;
    }
    size_t Size() const { return m_fields.size(); }
    const std::map<std::string, FormField, std::less<>>& Fields() const { return m_fields; }

private:
    std::map<std::string, FormField, std::less<>> m_fields;
};

// What the page's buttons ask for, on the user-interface thread, each from the event loop once
// the page's call has returned (so a handler may run a modal loop or show the page again).
class IHtmlFormEvents {
public:
    virtual ~IHtmlFormEvents() = default;
    virtual void Ok(const FormValues& form) = 0;
    virtual void Cancel() = 0;
    virtual void Import() = 0;
    virtual void Export(const FormValues& form) = 0;
};

class IHtmlFormView : public IBrowserDocument {
public:
    // The view's widget (a QWidget), borrowed: the caller places it in its window.
    virtual void* Widget() = 0;
    // Loads the file address (a file: address of a page of ours); the only address the view then
    // accepts. False for another kind of address.
    virtual bool Show(std::string_view fileUrl) = 0;
    // The address given to Show finished loading and is the document shown.
    virtual bool IsLoaded() const = 0;
    // The last load of the address failed, or its render process ended.
    virtual bool LoadFailed() const = 0;
    // Borrowed; null: the clicks go nowhere. Set it back to null before the handler goes.
    virtual void SetHandler(IHtmlFormEvents* handler) = 0;
    // Moves the keyboard focus to the page's element of that id (nothing when there is none).
    virtual void FocusElement(std::string_view id) = 0;
};
