import { useEffect } from 'react';
import { PageHead } from '../pixel/kit';
import { useTimerStore } from '../timer/TimerContext';
import { timerTitle } from '../timer/pageEffects';
import { NOT_FOUND_TEXT, NOT_FOUND_TITLE } from './routes';

export function NotFound() {
  const timer = useTimerStore();
  useEffect(() => {
    document.title = NOT_FOUND_TITLE;
    return () => {
      const { running, display } = timer.getSnapshot();
      document.title = timerTitle(running, display);
    };
  }, [timer]);
  return <p className="mb-notfound">{NOT_FOUND_TEXT}</p>;
}

/** A route whose screen is not built yet: the shell with the page's name and nothing pretending to work. */
export function PageHeading({ title }: { title: string }) {
  return <PageHead title={title} />;
}
