import { useCallback, useEffect, useRef, useState } from 'react';
import { followWrite, lateText } from '../../cloud/writes';

/** What a task's last change came to when it was not simply saved. */
export interface TaskNote {
  failed: boolean;
  text: string;
}

export type FollowTaskWrite = (taskId: string, action: string, write: Promise<void>) => void;

/**
 * The notes of the planner's row writes, by task id: "not saved yet" while a
 * change waits offline, the sentence of a refused one; a saved change clears
 * its task's note. Kept above the rows, which come and go as tasks move
 * between the lists or spring back.
 */
export function useTaskNotes(): { notes: ReadonlyMap<string, TaskNote>; follow: FollowTaskWrite } {
  const [notes, setNotes] = useState<ReadonlyMap<string, TaskNote>>(new Map());
  const stops = useRef(new Set<() => void>());
  useEffect(() => {
    const all = stops.current;
    return () => all.forEach((stop) => stop());
  }, []);

  const follow = useCallback<FollowTaskWrite>((taskId, action, write) => {
    const put = (note: TaskNote | null) =>
      setNotes((old) => {
        const next = new Map(old);
        if (note) next.set(taskId, note);
        else next.delete(taskId);
        return next;
      });
    put(null);
    const stop = followWrite(write, action, {
      saved: () => {
        stops.current.delete(stop);
        put(null);
      },
      late: () => put({ failed: false, text: lateText('The change') }),
      failed: (text) => {
        stops.current.delete(stop);
        put({ failed: true, text });
      },
    });
    stops.current.add(stop);
  }, []);

  return { notes, follow };
}
