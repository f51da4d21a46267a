// "What are you studying?": the linked planner task, the subject and the
// recent-subject chips. Task and chips lock while a session is under way; the
// subject stays editable, since the save takes the subject of its moment.
import { memo, useEffect, useMemo, useRef } from 'react';
import type { PlannerTask } from '../../cloud/tasks';
import { KitCounter, Panel } from '../../pixel/kit';
import { recentSubjects } from '../recording';
import { useNoticeStore, useNotices } from '../../base/NoticeContext';
import { useTimerStore } from '../TimerContext';
import { ChoiceChips } from './ChoiceChips';
import { openTasks } from './homeModel';
import { isIdle } from '../timerStore';
import { useTimerSlice } from '../useTimerSlice';

export const SUBJECT_MAX = 40;

export const StudyingPanel = memo(function StudyingPanel({ tasks }: { tasks: PlannerTask[] }) {
  return (
    <Panel id="mb-study-h" title="What are you studying?">
      <div className="velmo-stack velmo-gap-3">
        <LinkedTask tasks={tasks} />
        <SubjectField />
      </div>
      <RecentSubjects />
    </Panel>
  );
});

function LinkedTask({ tasks }: { tasks: PlannerTask[] }) {
  const store = useTimerStore();
  const { taskId, idle } = useTimerSlice((s) => ({ taskId: s.taskId, idle: isIdle(s) }));
  const open = openTasks(tasks);
  // A linked task that is done, or not delivered yet, still shows what is linked.
  const linkedElsewhere = taskId !== null && !open.some((t) => t.id === taskId);
  const linkedTitle = linkedElsewhere ? (tasks.find((t) => t.id === taskId)?.title ?? 'Linked task') : '';
  const choose = (id: string) => {
    if (!id) {
      store.setTaskId(null);
      return;
    }
    const task = tasks.find((t) => t.id === id);
    store.setTaskId(id);
    if (task) store.setSubject(task.title);
  };
  return (
    <div className="velmo-field">
      <label className="velmo-label" htmlFor="mb-task">
        Linked task
      </label>
      <select
        id="mb-task"
        className="velmo-select"
        value={taskId ?? ''}
        disabled={!idle}
        onChange={(e) => choose(e.target.value)}
      >
        <option value="">No task linked</option>
        {open.map((t) => (
          <option key={t.id} value={t.id}>
            {t.title}
          </option>
        ))}
        {linkedElsewhere && <option value={taskId}>{linkedTitle}</option>}
      </select>
    </div>
  );
}

function SubjectField() {
  const store = useTimerStore();
  const subject = useTimerSlice((s) => s.subject);
  const wrap = useRef<HTMLDivElement>(null);
  // The kit's counter only hears typing; a subject set by a chip or a task
  // reaches it through its refresh event.
  useEffect(() => {
    wrap.current?.querySelector('[data-velmo-counter]')?.dispatchEvent(new Event('velmo:refresh'));
  }, [subject]);
  return (
    <div className="velmo-field" ref={wrap}>
      <label className="velmo-label" htmlFor="mb-subject">
        Subject
      </label>
      <KitCounter>
        <input
          id="mb-subject"
          className="velmo-input mb-subject"
          type="text"
          placeholder="Subject (e.g. Calculus)"
          maxLength={SUBJECT_MAX}
          value={subject}
          onChange={(e) => store.setSubject(e.target.value)}
        />
      </KitCounter>
    </div>
  );
}

function RecentSubjects() {
  const store = useTimerStore();
  // The list is read again whenever a notice enters the log: each save attempt says something.
  const { subject, idle } = useTimerSlice((s) => ({ subject: s.subject, idle: isIdle(s) }));
  const latestEntry = useNotices().log[0]?.id ?? 0;
  const subjects = useMemo(() => recentSubjects(), [latestEntry]);
  if (subjects.length === 0) return null;
  return (
    <ChoiceChips
      className="mb-chips left"
      label="Recent subjects"
      choices={subjects}
      chosen={subject}
      text={(text) => text}
      disabled={!idle}
      onChoose={store.setSubject}
    />
  );
}
