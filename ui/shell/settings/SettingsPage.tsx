import { useCallback, useState } from 'react';
import { useProfile } from '../../cloud/ProfileContext';
import { PageHead } from '../../pixel/kit';
import { isInsideHost } from '../host';
import { AppearancePanel } from './AppearancePanel';
import { GlassPanel } from './GlassPanel';
import { HapticsPanel } from './HapticsPanel';
import { NotificationsPanel } from './NotificationsPanel';
import { BackupPanel, DesktopPanel, ResetPanel, ShortcutsPanel } from './OtherPanels';
import { ProfilePanel } from './ProfilePanel';
import { GoalsSoundPanel, TimerPanel } from './TimerPanels';
import { useUiPrefs } from './useUiPrefs';
import './settings.css';

/** Every choice a student can make on this device and in the profile; each control acts at once. */
export function SettingsPage() {
  const { profile } = useProfile();
  const [prefs, change] = useUiPrefs();
  const [insideHost] = useState(isInsideHost);
  const setOnTop = useCallback((on: boolean) => change({ alwaysOnTop: on }), [change]);
  if (!profile) return null;
  return (
    <div className="mb-settings">
      <PageHead eyebrow="Preferences" title="Settings" />
      <div className="mb-grid mb-cols-2 mb-settings-grid">
        <ProfilePanel profile={profile} />
        <TimerPanel />
        <GoalsSoundPanel />
        <NotificationsPanel />
        <AppearancePanel accent={prefs.accent} accentChosen={prefs.accentChosen} fontSize={prefs.fontSize} change={change} />
        <GlassPanel />
        <HapticsPanel />
        {insideHost && <DesktopPanel onTop={prefs.alwaysOnTop} setOnTop={setOnTop} />}
        <ShortcutsPanel />
        <BackupPanel />
        <ResetPanel />
      </div>
    </div>
  );
}
