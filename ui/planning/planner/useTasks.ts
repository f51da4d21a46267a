import { useEffect, useState } from 'react';
import { watchTasks, type PlannerTask } from '../../cloud/tasks';

/** The student's tasks, live while the caller is shown; the last list stays when the listener fails. */
export function useTasks(uid: string | null): PlannerTask[] {
  const [tasks, setTasks] = useState<PlannerTask[]>([]);
  useEffect(() => {
    setTasks([]);
    return watchTasks(uid, setTasks);
  }, [uid]);
  return tasks;
}
