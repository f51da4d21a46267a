import { useId, useRef, useState, type KeyboardEvent } from 'react';
import { useProfile } from '../../cloud/ProfileContext';
import { PageHead } from '../../pixel/kit';
import { ChallengeCard } from './ChallengeCard';
import { CreateChallengePanel } from './CreateChallengePanel';
import { useMyChallenges } from './hooks';
import { JoinChallengePanel } from './JoinChallengePanel';
import './challenges.css';

type Tab = 'mine' | 'create' | 'join';
const TABS: readonly Tab[] = ['mine', 'create', 'join'];

/** "/challenges/": the student's challenges, the create form and joining by code. */
export function ChallengesPage() {
  const { profile } = useProfile();
  const challenges = useMyChallenges(profile?.uid ?? null);
  const [tab, setTab] = useState<Tab>('mine');
  const ids = useId();
  const tabRefs = useRef<Partial<Record<Tab, HTMLButtonElement | null>>>({});

  if (!profile) return null;
  const labels: Record<Tab, [string, string]> = {
    mine: ['\u{1F3C6}', `Mine (${challenges.length})`],
    create: ['\u271A', 'Create'],
    join: ['\u{1F511}', 'Join'],
  };
  // Arrow keys move between the tabs, as in any tab strip.
  const onTabKey = (e: KeyboardEvent) => {
    const step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
    if (!step) return;
    e.preventDefault();
    const next = TABS[(TABS.indexOf(tab) + step + TABS.length) % TABS.length] as Tab;
    setTab(next);
    tabRefs.current[next]?.focus();
  };
  const shown = () => setTab('mine');

  return (
    <div className="mb-challenges">
      <PageHead eyebrow="Compete" title="Challenges" />
      <div className="mb-tabs mb-tabbar velmo-glass-tabbar" data-velmo-glass-tabbar="" role="tablist" aria-label="Challenges" onKeyDown={onTabKey}>
        {TABS.map((t) => (
          <button
            key={t}
            ref={(el) => void (tabRefs.current[t] = el)}
            type="button"
            role="tab"
            id={`${ids}-${t}`}
            data-tab={t}
            aria-selected={tab === t}
            aria-controls={`${ids}-panel`}
            tabIndex={tab === t ? 0 : -1}
            className={tab === t ? 'is-active' : undefined}
            onClick={() => setTab(t)}
          >
            <span aria-hidden="true">{labels[t][0]}</span> {labels[t][1]}
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`${ids}-panel`} aria-labelledby={`${ids}-${tab}`}>
        {tab === 'mine' &&
          (challenges.length === 0 ? (
            <div className="mb-panel mb-empty">No challenges yet. Create one and send the code to a friend.</div>
          ) : (
            <div className="mb-grid mb-cols-2 mb-challenge-grid">
              {challenges.map((c) => (
                <ChallengeCard key={c.id} challenge={c} uid={profile.uid} />
              ))}
            </div>
          ))}
        {tab === 'create' && <CreateChallengePanel profile={profile} onCreated={shown} />}
        {tab === 'join' && <JoinChallengePanel profile={profile} onJoined={shown} />}
      </div>
    </div>
  );
}
