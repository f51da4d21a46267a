// The boundary checks catch what they are for, on small planted fixtures.
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';
import { checkIncludes } from './check-includes.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '../..');
const nativeFixture = join(here, 'fixtures/native');

describe('native include check', () => {
  it('reports toolkit, Windows and POSIX headers outside their files, includes of a higher layer and shared code including an executable, nothing else', () => {
    expect(checkIncludes(nativeFixture).sort()).toEqual([
      'host/src/app/window.cpp:1: <gtk/gtk.h> is a GTK/WebKit/GLib header; only host/src/platform/gtk/ may include it',
      'host/src/cloud/planted.cpp:1: "core/unique_fd_posix.hpp" is a POSIX-only header; only *_posix files and host/src/platform/gtk/ may include it',
      'host/src/cloud/planted.cpp:2: <poll.h> is a POSIX-only header; only *_posix files and host/src/platform/gtk/ may include it',
      'host/src/cloud/planted.cpp:3: "core/user_sid_win32.hpp" is a Windows header; only *_win32 files and host/src/platform/win32/, host/tests/win32/ may include it',
      'host/src/core/config.cpp:2: "bridge/dispatcher.hpp" is in bridge/, a layer above core/',
      'host/src/core/planted.cpp:1: <windows.h> is a Windows header; only *_win32 files and host/src/platform/win32/, host/tests/win32/ may include it',
      'host/tests/shell_test.cpp:1: <glib.h> is a GTK/WebKit/GLib header; only host/src/platform/gtk/ may include it',
      'localcloud/src/common/planted.cpp:1: <winsock2.h> is a Windows header; only *_win32 files and host/src/platform/win32/, host/tests/win32/ may include it',
      'localcloud/src/common/planted.cpp:2: <unistd.h> is a POSIX-only header; only *_posix files and host/src/platform/gtk/ may include it',
      'localcloud/src/http/server.cpp:1: "app/app.hpp" is in app/, a layer above http/',
      'localcloud/src/webchannel/wire.cpp:2: "firestore/json_text.hpp" is in firestore/, a layer above webchannel/',
      'shared/src/shared/planted.cpp:3: "http/server.hpp" is in http/ of an executable; shared/ includes neither executable',
    ]);
  });

  it('as a command, fails on the fixture with one line per violation', () => {
    let status = 0;
    let out = '';
    try {
      execFileSync('node', [join(here, 'check-includes.mjs'), '--root', nativeFixture], { encoding: 'utf8' });
    } catch (e) {
      status = e.status;
      out = e.stdout;
    }
    expect(status).toBe(1);
    expect(out.trim().split('\n').at(-1)).toBe('includes: 12 violation(s)');
  });
});

// The first lint loads the parser and the resolver, which takes a few seconds on a busy machine.
describe('UI import rules', { timeout: 60_000 }, () => {
  const eslint = new ESLint({ cwd: repo });
  async function findings(filePath, code) {
    const [result] = await eslint.lintText(code, { filePath: join(repo, filePath) });
    return result.messages.map((m) => `${m.ruleId}: ${m.message}`);
  }

  it.each([
    ['a store importing React', 'ui/timer/plantedStore.ts', "import { useState } from 'react';", /Stores stay free of React/],
    ['a store importing a component module', 'ui/timer/planted.ts', "import { useTimer } from './TimerContext';", /no \.tsx module/],
    ['a screen importing Firebase', 'ui/social/Planted.tsx', "import { getDoc } from 'firebase/firestore';", /through ui\/cloud/],
    ['a screen importing the Firebase app', 'ui/planning/Planted.tsx', "import { initializeApp } from 'firebase/app';", /through ui\/cloud/],
    ['the timer importing the shell frame', 'ui/timer/planted.ts', "import { App } from '../shell/App';", /Only the shell draws the frame/],
    ['the look layer importing the timer', 'ui/pixel/icons/planted.ts', "import { TimerStore } from '../../timer/timerStore';", /look layer/],
    ['the cloud importing a screen', 'ui/cloud/planted.ts', "import { HomeScreen } from '../timer/home/HomeScreen';", /does not import screens/],
    ['the base importing the timer', 'ui/base/planted.ts', "import { TimerStore } from '../timer/timerStore';", /base layer \(ui\/base\) imports nothing/],
    ['the base importing the cloud', 'ui/base/planted.ts', "import type { UserProfile } from '../cloud/types';", /base layer \(ui\/base\) imports nothing/],
    ['the base importing the shell', 'ui/base/planted.ts', "import { ROUTES } from '../shell/routes';", /base layer \(ui\/base\) imports nothing/],
    ['the cloud importing the timer engine', 'ui/cloud/planted.ts', "import type { TimerPhase } from '../timer/timerStore';", /cloud layer does not import the timer/],
    ['the cloud importing a timer module below the engine', 'ui/cloud/planted.ts', "import { readPending } from '../timer/recording/pendingSessions';", /cloud layer does not import the timer/],
    ['the timer engine importing a cloud type', 'ui/timer/recording/planted.ts', "import type { UserProfile } from '../../cloud/types';", /timer engine does not import the cloud/],
    ['the timer store importing the cloud', 'ui/timer/planted.ts', "import { recordSession } from '../cloud/sessions';", /timer engine does not import the cloud/],
    ['the timer engine importing a screen', 'ui/timer/alerts/planted.ts', "import { HomeScreen } from '../home/HomeScreen';", /timer engine does not import screens/],
  ])('refuses %s', async (_, file, code, message) => {
    const found = await findings(file, `${code}\nexport const planted = 1;\n`);
    expect(found.some((f) => message.test(f))).toBe(true);
  });

  it.each([
    ['the cloud importing Firebase', 'ui/cloud/planted.ts', "import { getDoc } from 'firebase/firestore';"],
    ['a screen using React and the shell services', 'ui/social/Planted.tsx', "import { useState } from 'react';\nimport { Link } from '../base/Link';\nimport { readStored } from '../base/storage';"],
    ['a hook module under the timer', 'ui/timer/home/usePlanted.ts', "import { useState } from 'react';"],
    ['the shell frame importing screens', 'ui/shell/Planted.tsx', "import { HomeScreen } from '../timer/home/HomeScreen';"],
    ['the scenes screen using the timer', 'ui/scenes/PlantedScreen.tsx', "import { useTimerStore } from '../timer/TimerContext';"],
    ['the home screen using the cloud and the timer', 'ui/timer/home/Planted.tsx', "import { useProfile } from '../../cloud/ProfileContext';\nimport { useTimerStore } from '../TimerContext';"],
    ['the cloud and the timer engine using the base', 'ui/cloud/planted.ts', "import { systemClock } from '../base/clock';\nimport type { TimerPhase } from '../base/study';"],
    ['the timer engine using the base, the look and the host bridge', 'ui/timer/alerts/planted.ts', "import type { StudyCounters } from '../../base/study';\nimport { kitToast } from '../../pixel/kit/kit';\nimport * as host from '../../shell/host';"],
    ['the base using itself', 'ui/base/planted.ts', "import { dayKey } from './time';\nimport type { Clock } from './clock';"],
  ])('allows %s', async (_, file, code) => {
    expect(await findings(file, `${code}\nexport const planted = 1;\n`)).toEqual([]);
  });
});
