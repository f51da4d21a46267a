import { memo, useEffect, useRef, useState } from 'react';
import { kitToast, Panel } from '../../pixel/kit';
import { PixelIcon } from '../../pixel/icons';
import {
  notificationPermission,
  requestNotificationPermission,
  sendDesktopNotification,
  type PermissionState,
} from '../../timer/alerts';
import { DEFAULT_CONFIG } from '../../timer/config';
import { permissionBadge } from './choices';
import { Switch } from './Switch';
import { TimeField } from './TimeField';
import { useConfig } from './useConfig';

export const ALLOWED_TOAST = 'Notifications are allowed';
export const BLOCKED_TOAST = 'Notifications are blocked. Allow Mossbright in Windows Settings > System > Notifications.';
export const TEST_FAILED_TOAST =
  'Could not show a notification. Check the permission above and Windows Focus Assist / Do Not Disturb.';

/** The permission state, read when the screen opens; "default" until the answer comes. */
function usePermission(): [PermissionState, (s: PermissionState) => void, () => Promise<void>] {
  const [state, setState] = useState<PermissionState>('default');
  const live = useRef(true);
  const reread = async () => {
    const next = await notificationPermission().catch(() => 'unsupported' as const);
    if (live.current) setState(next);
  };
  useEffect(() => {
    live.current = true;
    void reread();
    return () => void (live.current = false);
  }, []);
  return [state, (s) => live.current && setState(s), reread];
}

function PermissionBlock() {
  const [state, setState, reread] = usePermission();
  const badge = permissionBadge(state);

  const allow = async () => {
    const next = await requestNotificationPermission().catch(() => 'unsupported' as const);
    setState(next);
    if (next === 'granted') kitToast('success', ALLOWED_TOAST);
    else kitToast('error', BLOCKED_TOAST);
  };

  const test = async () => {
    const shown = await sendDesktopNotification('Mossbright', 'Notifications are working.').catch(() => false);
    await reread();
    if (!shown) kitToast('error', TEST_FAILED_TOAST);
  };

  return (
    <div className="velmo-stack velmo-gap-2">
      <div className="mb-set-row">
        <span className="mb-set-permission">
          <PixelIcon name="bell" /> Permission
        </span>
        <span className={`velmo-badge velmo-badge-soft velmo-badge-${badge.tone}`}>{badge.text}</span>
      </div>
      <div className="velmo-row velmo-gap-2 mb-set-buttons">
        {state !== 'granted' && (
          <button type="button" className="velmo-button velmo-button-primary velmo-button-sm" onClick={() => void allow()}>
            Allow notifications
          </button>
        )}
        <button type="button" className="velmo-button velmo-button-soft velmo-button-sm" onClick={() => void test()}>
          Send a test notification
        </button>
      </div>
      {state === 'denied' && (
        <p className="mb-error">Windows is blocking Mossbright. Open Settings &gt; System &gt; Notifications, find Mossbright and turn it on.</p>
      )}
    </div>
  );
}

function AlertSwitches() {
  const [cfg, setCfg] = useConfig();
  const off = !cfg.notifications;
  return (
    <div className="velmo-stack velmo-gap-2">
      <Switch checked={cfg.notifications} onChange={(v) => setCfg({ notifications: v })}>
        Show desktop notifications
      </Switch>
      <Switch checked={cfg.nFocus} disabled={off} onChange={(v) => setCfg({ nFocus: v })}>
        When a focus session ends
      </Switch>
      <Switch checked={cfg.nBreak} disabled={off} onChange={(v) => setCfg({ nBreak: v })}>
        When a break ends
      </Switch>
      <Switch checked={cfg.nGoal} disabled={off} onChange={(v) => setCfg({ nGoal: v })}>
        Daily goal, level ups and achievements
      </Switch>
      <Switch checked={cfg.nStreak} disabled={off} onChange={(v) => setCfg({ nStreak: v })}>
        Evening nudge when my streak is at risk
      </Switch>
      {cfg.nStreak && cfg.notifications && (
        <TimeField
          label="Streak nudge time"
          value={cfg.streakTime}
          step={15}
          onChange={(t) => setCfg({ streakTime: t || DEFAULT_CONFIG.streakTime })}
        >
          <p className="velmo-field-description">Sent once a day, only if you have a streak and have not studied yet today.</p>
        </TimeField>
      )}
    </div>
  );
}

export const NotificationsPanel = memo(function NotificationsPanel() {
  return (
    <Panel id="mb-set-notifications" title="Notifications">
      <PermissionBlock />
      <hr className="velmo-divider" />
      <AlertSwitches />
      <p className="velmo-small velmo-muted mb-set-note">Reminders only fire while Mossbright is open (it can sit minimized).</p>
    </Panel>
  );
});
