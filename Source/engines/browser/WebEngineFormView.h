// The form view over the web engine: a QWebEngineView with a page of its own on a profile of its
// own, scripts of the page's content off, and a private channel to C++ that only our binding
// script (resources/web/formbinding.js, in the application's script world) reaches.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <memory>

#include "engines/browser/EngineDocument.h"
#include "engines/browser/WebPage.h"
#include "platform/browser/HtmlFormView.h"

class CWebEngineFormView;
class QWebChannel;
class QWebEngineProfile;

// The one object of the private channel: what the binding calls. Every call asks the view
// whether the document that calls is the one it shows.
class CFormChannelObject final : public QObject {
    Q_OBJECT
public:
    explicit CFormChannelObject(CWebEngineFormView& view) : m_view(view) {}

    Q_INVOKABLE void ok(const QString& form);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void importFile();
    Q_INVOKABLE void exportFile(const QString& form);

private:
    CWebEngineFormView& m_view;
};

// The page of the form view: it loads the address the view shows and nothing else, in no frame.
class CFormPage final : public CWebPage {
public:
    explicit CFormPage(QWebEngineProfile* profile);

    // The one address the page loads; none before the first.
    void Allow(const QUrl& url) { m_allowed = url; }
    const QUrl& Allowed() const { return m_allowed; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QUrl m_allowed;
};

class CWebEngineFormView final : public CEngineDocument<IHtmlFormView> {
public:
    CWebEngineFormView();
    ~CWebEngineFormView() override;

    void* Widget() override { return m_view.data(); }
    bool Show(std::string_view fileUrl) override;
    bool IsLoaded() const override { return m_loaded; }
    bool LoadFailed() const override { return m_loadFailed; }
    void SetHandler(IHtmlFormEvents* handler) override { m_handler = handler; }
    void FocusElement(std::string_view id) override;

    // What the channel's object was asked; done later from the event loop, when the shown
    // document asked it and the handler is still there.
    enum class Request { Ok, Cancel, Import, Export };
    void Receive(Request request, const QString& form);

private:
    QWebEnginePage* DocumentPage() const override;
    // The address given to Show is the document shown.
    bool ShowsAllowedAddress() const;

    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebChannel> m_channel;
    std::unique_ptr<CFormChannelObject> m_object;
    QPointer<CFormPage> m_page;
    QPointer<QWebEngineView> m_view;
    IHtmlFormEvents* m_handler = nullptr;
    bool m_loaded = false;
    bool m_loadFailed = false;
};

// The form's text as the binding sends it (a JSON array of [id, value, changed]) as values; the
// first control of an id wins, entries of another shape are left out.
FormValues ParseFormJson(const QString& json);
