// A web of its own for benchmarks over generated pages: settings in a sandbox, the site model's
// classes, an idle run state, and a browser that serves the generated pages from a temporary
// folder (checking_test::EnterGeneratedSite enters them). Needs the checking tests' support.
#pragma once

#include "GeneratedSite.h"
#include "crawl/CrawlClasses.h"
#include "crawl/ModelHooks.h"
#include "crawl/Web.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "platform/XmlLayer.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

class GeneratedWeb {
public:
    GeneratedWeb() : m_browser("bench.qtest.localhost", m_files / "")
    {
        static bool s_started = false;
        if (!s_started) {
            InitXmlLayer();
            RegisterCrawlClasses();
            s_started = true;
        }
        m_runState.Set(kRunIdle);
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
        CreateWeb();
        SetBrowser(&m_browser);
        SetRobotsTxtHook([](CLink&, CSite&) {});
    }
    ~GeneratedWeb()
    {
        SetBrowser(nullptr);
        SetRobotsTxtHook({});
        DestroyWeb();
        DestroyGlobalPrefs();
    }
    GeneratedWeb(const GeneratedWeb&) = delete;
    GeneratedWeb& operator=(const GeneratedWeb&) = delete;

protected:
    SettingsSandbox m_sandbox;
    TempDir m_files;
    CRunState m_runState;
    CScopedRunState m_installedRunState{m_runState};
    checking_test::GeneratedSiteBrowser m_browser;
};
