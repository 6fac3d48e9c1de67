import { useEffect, useState } from "react";
import { writeStored, readStored } from "../services/storage";
import { AboutScreen } from "../screens/about/AboutScreen";
import { AccountPage } from "../screens/account/AccountPage";
import { useAuth } from "../screens/account/AuthProvider";
import { LoginForm } from "../screens/account/LoginForm";
import { Dashboard } from "../screens/dashboard/Dashboard";
import { HistoryScreen } from "../screens/history/HistoryScreen";
import { Sidebar } from "./Sidebar";
import { detectStartTheme, THEME_KEY, toggleTheme, type Theme } from "./theme";
import { TopBar } from "./TopBar";
import { TOOL_SCREENS } from "./views";

function startTheme(): Theme {
  const prefersDark = window.matchMedia?.("(prefers-color-scheme: dark)").matches ?? true;
  return detectStartTheme(readStored(THEME_KEY), prefersDark);
}

function ViewContent({ view, onNavigate }: { view: string; onNavigate: (view: string) => void }) {
  const { isLoggedIn } = useAuth();
  const onBack = () => onNavigate("home");
  if (view === "home") return <Dashboard onNavigate={onNavigate} />;
  if (view === "history") return <HistoryScreen onBack={onBack} />;
  if (view === "about") return <AboutScreen />;
  if (view === "account") return isLoggedIn ? <AccountPage onBack={onBack} /> : <LoginForm />;;
  const Screen = TOOL_SCREENS[view];
  return Screen ? <Screen onBack={onBack} /> : <Dashboard onNavigate={onNavigate} />;
}

export function AppShell() {
  const [view, setView] = useState("home");
  const [languagesOpen, setLanguagesOpen] = useState(false);
  const [theme, setTheme] = useState<Theme>(startTheme);

  useEffect(() => {
    document.documentElement.setAttribute("data-theme", theme);
    writeStored(THEME_KEY, theme);
  }, [theme]);

  return (
    <div className="flex h-screen w-screen overflow-hidden bg-bg-primary">
      <Sidebar activeView={view} onNavigate={setView} />
      <main className="flex min-w-0 flex-1 flex-col overflow-hidden">
        <TopBar
          theme={theme}
          onToggleTheme={() => setTheme(toggleTheme)}
          languagesOpen={languagesOpen}
          setLanguagesOpen={setLanguagesOpen}
        />
        <div className="min-h-0 flex-1 overflow-hidden">
          <ViewContent key={view} view={view} onNavigate={setView} />
        </div>
      </main>
    </div>
  );
}
