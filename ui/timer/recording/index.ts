export { ACHIEVEMENTS, achievementStatus, newAchievementTitles, type Achievement, type AchievementStatus } from './achievements';
export { recentSubjects, rememberSubject, MAX_SUBJECTS, SUBJECTS_KEY } from './subjects';
export { createSaveSession, milestoneMessages, savedNotice, TOO_SHORT_NOTICE, type SaveResult, type SaveSession, type SaveSessionDeps } from './saveSession';
export { attachPendingRetry } from './pendingRetry';
