/// <reference types="vite/client" />
// Session recording as the app runs it, next to the raw SDK, for tests that
// save as one or several signed-in students.
import * as app from 'firebase/app';
import * as auth from 'firebase/auth';
import * as firestore from 'firebase/firestore';
import { NoticeStore } from '../../../ui/base/notices';
import { ensureProfile } from '../../../ui/cloud/profiles';
import { recordSessionIn } from '../../../ui/cloud/sessions';
import { createSaveSession } from '../../../ui/timer/recording/saveSession';
import { TimerStore } from '../../../ui/timer/timerStore';

(window as unknown as { fb: unknown }).fb = { app, auth, firestore };
(window as unknown as { mb: unknown }).mb = { ensureProfile, recordSessionIn, createSaveSession, TimerStore, NoticeStore };
