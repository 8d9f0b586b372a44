// The page around the program: its text screen, its graphics screen and its keys.
//
// Each run is one instance of the program's module (cube3d.js, made by Cube3d()), started with
// no arguments, as the program is started from a shell; it ends with an exit code, after which
// the page offers to run it again in a fresh instance. The module reaches the page through
// Module.page (the web host, platform/host/web/page.cpp): the console's input, the wait for the
// next input, and the screen a driver opens.
//
// Keys: the program takes the keys while the picture has the focus, which it takes when a run
// starts and when it is clicked. A key press goes to the open screen's driver, which decodes it
// as the PC gave it and says whether it is the program's; the page then keeps it from the
// browser. With no screen open, Enter is the line the program waits for at its legend (and,
// once a run has ended, starts the next). The shortcuts of any web page pass through: Tab and
// Shift+Tab move the focus to the controls, F12 and Ctrl+Shift+I open the developer tools,
// Ctrl+L, Ctrl+T, Ctrl+W and Ctrl+Tab are the browser's. The on-screen keys send exactly what
// the keyboard sends, and are buttons like the others: Tab reaches them, Enter or Space presses
// them.
//
// The picture: the program's 640x480 pixels are kept in a canvas of their own (picture) and
// drawn onto the page's canvas, whose own pixels are the screen's device pixels, so that a whole
// factor is exact at any devicePixelRatio: the largest whole factor where it fills at least
// three quarters of the room, otherwise the largest factor that fits, nearest-neighbour.
//
// The numbers pane shows, for the last key, what the program's trace says (each line of it
// comes to the page as it is written): the matrices as built, the vertices before and after
// with their pixels, the three stages worked out again here, and the drift meter. A link
// index.html#keys=13572468 starts the run and types those keys.
//
// The state of the page is in window.cube3dPage, for the tests and the benchmark.
'use strict';

(function () {
    const ScreenWidth = 640;
    const ScreenHeight = 480;
    const RecordingFile = '/cube3d.gif';
    const DownloadName = 'cube3d.gif';
    const TraceFile = '/cube3d.trace';
    // The most keys a link types.
    const LinkKeys = 10000;
    // Keys a link hands the program before the page takes its turn again (to paint).
    const LinkBatch = 100;
    // The most of the keys so far the pane shows.
    const ShownKeys = 200;
    // The least part of the room a whole factor must fill to be taken over a fractional one.
    const WholeFill = 0.75;
    // The edge drawn around the screen and the focus's outline beyond it, in CSS pixels, kept
    // inside the room.
    const Edge = 3;
    const Shift = 1;
    const Ctrl = 2;
    const Alt = 4;
    const Meta = 8;
    const AltGraph = 16;
    const LineEnd = 10;

    const consoleText = document.getElementById('console');
    const statusLine = document.getElementById('status');
    const savedLine = document.getElementById('saved');
    const recordButton = document.getElementById('record');
    const againButton = document.getElementById('again');
    const traceButton = document.getElementById('trace');
    const copyButton = document.getElementById('copy');
    const numbersButton = document.getElementById('numbers');
    const linkedLine = document.getElementById('linked');
    const paneBox = document.getElementById('pane');
    const paneParts = {};
    for (const part of ['said', 'keys', 'steps', 'vertices', 'stages', 'drift', 'map']) {
        paneParts[part] = document.getElementById('pane-' + part);
    }
    const screenBox = document.getElementById('screen');
    const canvas = document.getElementById('canvas');
    const shown = canvas.getContext('2d', { alpha: false });
    const picture = document.createElement('canvas');
    picture.width = ScreenWidth;
    picture.height = ScreenHeight;
    const context = picture.getContext('2d', { alpha: false });

    const state = {
        // How many runs have begun.
        runs: 0,
        // loading, legend (no screen open), running (the screen is open), ended.
        phase: 'loading',
        exitCode: null,
        // Why the run stopped without an exit code.
        error: '',
        // The program is waiting for the page's next input.
        waiting: false,
        // When the program first waited at its legend (milliseconds since the navigation);
        // the pictures shown in this run; when the last input came, and when the last picture
        // was shown and then painted.
        legendAt: 0,
        pictures: 0,
        lastInputAt: 0,
        lastShownAt: 0,
        lastPaintedAt: 0,
        // Device pixels a picture pixel, whole when exact; the devicePixelRatio fitted for; the
        // page canvas's own size, and the size the browser shows it at in device pixels.
        scale: 0,
        exact: false,
        ratio: 0,
        canvasSize: [0, 0],
        deviceSize: [0, 0],
        // The program's own 640x480 pixels.
        picture: picture,
        recordArmed: false,
        // GIFs handed to the browser since the page was opened.
        recordings: 0,
        module: null,
        // The command keys (1 to 8) read in this run, the trace's key lines, those the pane
        // shows, when it last showed them and how long that took, the keys a link has still to
        // type, the last link given.
        keys: '',
        traced: 0,
        paneKeys: 0,
        paneAt: 0,
        paneWork: 0,
        linkLeft: 0,
        link: '',
    };
    window.cube3dPage = state;

    let current = null;
    // The keys of the link the page was opened with, for its first run; null for none.
    let linked = null;

    // The program's module, which its script holds as a string of a character a byte
    // (embed_wasm.js); every run instantiates it afresh from these bytes.
    const programBytes = new Uint8Array(Cube3dWasm.length);
    for (let i = 0; i < Cube3dWasm.length; ++i) {
        programBytes[i] = Cube3dWasm.charCodeAt(i);
    }

    function say(text) {
        statusLine.textContent = text;
    }

    function write(line) {
        consoleText.textContent += line + '\n';
        consoleText.scrollTop = consoleText.scrollHeight;
    }

    function wake(run) {
        const resolve = run.wake;
        run.wake = null;
        if (run === current) {
            state.waiting = false;
        }
        if (resolve) {
            resolve();
        }
    }

    function modifiersOf(event) {
        return (event.shiftKey ? Shift : 0) | (event.ctrlKey ? Ctrl : 0) |
            (event.altKey ? Alt : 0) | (event.metaKey ? Meta : 0) |
            (event.getModifierState && event.getModifierState('AltGraph') ? AltGraph : 0);
    }

    function isPlainEnter(input) {
        return !input.text && (input.code === 'Enter' || input.code === 'NumpadEnter') &&
            (input.modifiers & (Ctrl | Alt | Meta)) === 0;
    }

    // One input from the keyboard or an on-screen key; true when it is the program's.
    function deliver(input) {
        const run = current;
        if (!run) {
            return false;
        }
        let taken = false;
        state.lastInputAt = input.at;
        if (run.listener) {
            taken = run.listener(input);
        } else if (isPlainEnter(input)) {
            taken = true;
            if (run.ended) {
                startRun();
            } else {
                run.stdin.push(LineEnd);
            }
        }
        wake(run);
        return taken;
    }

    // Hands the run's GIF to the browser as a download; false when there is none (the screen
    // never showed a picture).
    function handRecording(run) {
        run.handed = true;
        let bytes = null;
        try {
            bytes = run.module.FS.readFile(RecordingFile);
        } catch (error) {
            return false;
        }
        state.recordings += 1;
        download(bytes, DownloadName, 'image/gif');
        savedLine.textContent = 'The recording was downloaded as ' + DownloadName + '.';
        return true;
    }

    function download(bytes, name, type) {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([bytes], { type: type }));
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }

    function showRecordControl() {
        const run = current;
        const running = run && state.phase === 'running';
        if (running && run.recording) {
            recordButton.textContent = run.handed ? 'GIF saved' : 'Save GIF';
            recordButton.disabled = run.handed;
            recordButton.setAttribute('aria-pressed', String(!run.handed));
        } else {
            recordButton.textContent = state.recordArmed ? 'Recording' : 'Record';
            // The recorder starts with the screen: a run already on screen is not recorded.
            recordButton.disabled = running;
            recordButton.setAttribute('aria-pressed', String(state.recordArmed));
        }
    }

    // The end of a run: its exit code, or for a run stopped from inside the runtime (an abort,
    // a JavaScript exception), the error line on the text screen and exit code 1, as a process
    // that fails.
    function ended(run, code, error) {
        if (run.ended) {
            return;
        }
        run.ended = true;
        run.listener = null;
        if (run !== current) {
            return;
        }
        if (error) {
            write('cube3d: ' + error);
            code = 1;
        }
        state.phase = 'ended';
        state.exitCode = code;
        state.error = error || '';
        state.waiting = false;
        let said = 'cube3d ended with exit code ' + code + (error ? ' (' + error + ').' : '.');
        if (run.recording && !run.handed && !handRecording(run)) {
            said += ' No recording: the screen showed no picture.';
        }
        say(said);
        againButton.hidden = false;
        showRecordControl();
    }

    function isExit(error) {
        return error && error.name === 'ExitStatus';
    }

    function startRun() {
        const run = {
            stdin: [],
            wake: null,
            listener: null,
            ended: false,
            recording: state.recordArmed,
            handed: false,
            aborted: false,
            module: null,
            link: linked,
            linkLength: linked ? linked.length : 0,
        };
        linked = null;
        current = run;
        state.runs += 1;
        state.phase = 'loading';
        state.exitCode = null;
        state.error = '';
        state.waiting = false;
        state.legendAt = 0;
        state.pictures = 0;
        state.module = null;
        state.keys = '';
        state.traced = 0;
        state.linkLeft = run.link ? run.link.length : 0;
        pane.line = '';
        traceButton.disabled = true;
        consoleText.textContent = '';
        savedLine.textContent = '';
        againButton.hidden = true;
        say('Loading…');
        showRecordControl();
        canvas.focus({ preventScroll: true });

        const page = {
            consoleInputWaiting() {
                if (run === current && state.phase === 'loading') {
                    state.phase = 'legend';
                    state.legendAt = performance.now();
                    say('Enter starts the cube.');
                    // A link starts the cube as Enter would.
                    if (run.link !== null) {
                        run.stdin.push(LineEnd);
                    }
                }
                return run.stdin.length > 0;
            },
            nextInput() {
                return new Promise(resolve => {
                    run.wake = resolve;
                    if (run.link && run.listener) {
                        setTimeout(() => typeLinked(run), 0);
                    } else if (run === current) {
                        state.waiting = true;
                    }
                });
            },
            openScreen(width, height, listener) {
                if (run !== current) {
                    return 'the page has begun another run';
                }
                if (run.listener) {
                    return "the page's screen is already open";
                }
                if (width !== ScreenWidth || height !== ScreenHeight) {
                    return 'the page shows ' + ScreenWidth + 'x' + ScreenHeight + ', not ' + width +
                        'x' + height;
                }
                run.listener = listener;
                context.fillStyle = '#000';
                context.fillRect(0, 0, ScreenWidth, ScreenHeight);
                paint(0, 0, ScreenWidth, ScreenHeight);
                state.phase = 'running';
                say('Keys 1 to 8 move the cube; Esc ends the run.');
                showRecordControl();
                return '';
            },
            show(image, left, top, width, height) {
                if (run !== current) {
                    return 'the page has begun another run';
                }
                context.putImageData(image, 0, 0, left, top, width, height);
                paint(left, top, width, height);
                state.pictures += 1;
                state.lastShownAt = performance.now();
                requestAnimationFrame(() => {
                    state.lastPaintedAt = performance.now();
                });
                return '';
            },
            trace(line) {
                if (run === current) {
                    traced(line);
                }
            },
            closeScreen() {
                run.listener = null;
                if (run === current && state.phase === 'running') {
                    state.phase = 'legend';
                    showRecordControl();
                }
            },
        };

        Cube3d({
            wasmBinary: programBytes,
            page: page,
            print: line => run === current && write(line),
            printErr: line => run === current && !(run.aborted && line.startsWith('Aborted(')) &&
                write(line),
            stdin: () => (run.stdin.length > 0 ? run.stdin.shift() : undefined),
            preRun: [module => {
                if (run.recording) {
                    module.ENV.CUBE3D_RECORD = RecordingFile;
                }
                module.ENV.CUBE3D_TRACE = TraceFile;
            }],
            onExit: code => ended(run, code),
            // The runtime says "Aborted(...)" itself after this; the run's own line says it.
            onAbort: what => {
                run.aborted = true;
                ended(run, null, 'aborted: ' + (what ? String(what) : 'abort() was called'));
            },
        }).then(module => {
            run.module = module;
            if (run === current) {
                state.module = module;
            }
            // main(0, NULL): the page gives the program no arguments, not even its name. When
            // it returns, exit is called with its result, as the C runtime does. An exit while
            // main runs (exit code 1 from the kernel) ends the call with the exit's status.
            module.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true })
                .then(code => module._exit(code))
                .catch(error => {
                    if (isExit(error)) {
                        ended(run, error.status);
                    } else {
                        ended(run, null, 'stopped: ' + String(error));
                    }
                });
        }, error => ended(run, null, 'did not start: ' + String(error)));
    }

    // The shortcuts every web page leaves to the browser, never the program's.
    function passesThrough(event) {
        const ctrl = event.ctrlKey && !event.altKey && !event.metaKey;
        if (event.code === 'Tab') {
            return !event.altKey && !event.metaKey;
        }
        return event.code === 'F12' || (ctrl && event.shiftKey && event.code === 'KeyI') ||
            (ctrl && ['KeyL', 'KeyT', 'KeyW'].includes(event.code));
    }

    canvas.addEventListener('keydown', event => {
        if (event.isComposing || passesThrough(event)) {
            return;
        }
        const input = {
            text: false,
            code: event.code,
            key: event.key,
            modifiers: modifiersOf(event),
            at: event.timeStamp,
        };
        if (deliver(input)) {
            event.preventDefault();
        }
    });

    canvas.addEventListener('paste', event => {
        const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
        if (text && deliver({ text: true, code: '', key: text, modifiers: 0, at: event.timeStamp })) {
            event.preventDefault();
        }
    });

    canvas.addEventListener('mousedown', () => canvas.focus({ preventScroll: true }));

    for (const key of document.querySelectorAll('#keys button')) {
        // A pointer leaves the focus where it was (on the picture, mostly), so that the keyboard
        // still goes to the program; Tab, Enter and Space reach and press the key as any button.
        key.addEventListener('mousedown', event => event.preventDefault());
        key.addEventListener('click', event => {
            deliver({
                text: false,
                code: key.dataset.code,
                key: key.dataset.key,
                modifiers: 0,
                at: event.timeStamp,
            });
        });
    }

    recordButton.addEventListener('click', () => {
        const run = current;
        if (state.phase === 'running') {
            if (run.recording && !run.handed && !handRecording(run)) {
                say('No recording: the screen showed no picture.');
            }
        } else {
            state.recordArmed = !state.recordArmed;
            // The recorder starts with the screen: a run still at its legend begins again
            // with the recorder set, which it cannot tell from a run started so.
            if (state.phase === 'legend' || state.phase === 'loading') {
                startRun();
                return;
            }
        }
        showRecordControl();
    });

    againButton.addEventListener('click', () => startRun());

    // The next keys of the run's link, as the keyboard gives them.
    function typeLinked(run) {
        if (run.ended || !run.listener) {
            return;
        }
        for (const key of run.link.slice(0, LinkBatch)) {
            run.listener({ text: false, code: 'Digit' + key, key: key, modifiers: 0 });
        }
        run.link = run.link.slice(LinkBatch);
        if (run === current) {
            state.linkLeft = run.link.length;
            if (!run.link) {
                linkedLine.textContent = 'The link typed its ' + run.linkLength + ' keys.';
            }
        }
        wake(run);
    }

    // The keys of the link in the page's address (#keys=13572468); anything else there is
    // refused, and says why.
    function readLink() {
        const fragment = location.hash.slice(1);
        const keys = /^keys=([1-8]*)$/.exec(fragment);
        let why = '';
        if (!fragment) {
            return null;
        }
        if (!keys) {
            why = 'it holds something other than keys= and the keys 1 to 8';
        } else if (keys[1].length > LinkKeys) {
            why = 'it has ' + keys[1].length + ' keys, and a link types at most ' + LinkKeys;
        } else {
            return keys[1];
        }
        linkedLine.textContent = 'The keys of the link were not typed: ' + why + '.';
        return null;
    }

    traceButton.addEventListener('click', () => {
        try {
            download(current.module.FS.readFile(TraceFile), 'cube3d.trace', 'application/x-ndjson');
            savedLine.textContent = 'The trace was downloaded as cube3d.trace.';
        } catch (error) {
            savedLine.textContent = 'No trace: the program has not written one.';
        }
    });

    copyButton.addEventListener('click', () => {
        if (state.keys.length > LinkKeys) {
            linkedLine.textContent = 'No link: it would type more than ' + LinkKeys + ' keys.';
            return;
        }
        const link = location.href.split('#')[0] + '#keys=' + state.keys;
        state.link = link;
        linkedLine.textContent = 'The link for the keys so far: ' + link;
        if (navigator.clipboard) {
            navigator.clipboard.writeText(link).then(() => {
                linkedLine.textContent = 'Copied the link for the keys so far: ' + link;
            }, () => {});
        }
    });

    // A link typed over the page's own starts again with it.
    window.addEventListener('hashchange', () => location.reload());

    // The pane: the trace's last key line and the one before it, as they came.
    const pane = { line: '', before: '' };
    state.pane = pane;
    let paneQueued = false;
    let language = 'en';
    let edges = [];

    function traced(line) {
        const key = /^\{"event":"key","byte":(\d+),"command":(.)/.exec(line);
        if (line.startsWith('{"event":"start"')) {
            edges = JSON.parse(line).edges;
            traceButton.disabled = false;
        } else if (!key) {
            return;
        } else {
            state.traced += 1;
            if (key[2] === '"' && key[1] >= 49 && key[1] <= 56) {
                state.keys += String.fromCharCode(key[1]);
            }
        }
        pane.before = pane.line;
        pane.line = line;
        if (!paneQueued && !paneBox.hidden) {
            paneQueued = true;
            requestAnimationFrame(showPane);
        }
    }

    const Palette = ('000000 0000aa 00aa00 00aaaa aa0000 aa00aa aa5500 aaaaaa 555555 5555ff ' +
        '55ff55 55ffff ff5555 ff55ff ffff55 ffffff').split(' ');
    const Texts = {
        en: {
            title: 'Numbers', other: 'Русский', keys: 'Keys so far',
            matrices: "The last command's matrices, as built",
            vertices: 'Vertices before → after, and their pixels', stages: 'Stage by stage',
            drift: 'Drift from the true cube', start: 'The start: no key yet.',
            key: 'Key', byte: 'byte', ignored: 'not a command: nothing moves',
            refused: 'refused at the limits: the cube stays as it was',
            centre: 'to the centre', turn: 'the turn', scale: 'the scale', back: 'back',
            product: 'Their product M3·M2·M1, worked out for this pane only: the program applies ' +
                'the three one after another and never composes them',
            pixel: 'pixel', shadow: 'The shadow follows the same keys in exact arithmetic.',
            difference: 'Largest difference from the shadow', ulps: 'units in the last place',
            moved: 'Pixels rounding moved', of: 'of 16',
            spread: "Edges' spread (longest / shortest − 1)", angle: 'Largest angle against 90°',
            size: 'Size against the start', shadowSize: "the shadow's",
            arithmetic: 'The shadow shares the size: 0.99 for each 8-then-7 pair is 1.1 × 0.9, ' +
                'arithmetic, not rounding.',
            map: 'The vertices numbered where the screen shows them, on the edges\' colours',
            said: (what, pixel, moved) => what + '; vertex 1 at pixel ' + pixel +
                '; rounding moved ' + moved + ' of 16 screen coordinates.',
            'rotate +z': 'turn about Z, +1.5°', 'rotate -z': 'turn about Z, −1.5°',
            'rotate +y': 'turn about Y, +1.5°', 'rotate -y': 'turn about Y, −1.5°',
            'rotate +x': 'turn about X, +1.5°', 'rotate -x': 'turn about X, −1.5°',
            'zoom in': 'nearer', 'zoom out': 'farther', exit: 'the end of the run',
        },
        ru: {
            title: 'Числа', other: 'English', keys: 'Нажатые клавиши',
            matrices: 'Матрицы последней команды, как они построены',
            vertices: 'Вершины до → после и их пиксели', stages: 'По шагам',
            drift: 'Отклонение от точного куба', start: 'Начало: клавиш ещё не было.',
            key: 'Клавиша', byte: 'байт', ignored: 'не команда: ничто не движется',
            refused: 'отклонено на пределе: куб остался прежним',
            centre: 'к центру', turn: 'поворот', scale: 'масштаб', back: 'обратно',
            product: 'Их произведение M3·M2·M1, вычисленное только для этой панели: программа ' +
                'применяет три матрицы одну за другой и никогда их не перемножает',
            pixel: 'пиксель', shadow: 'Тень повторяет те же клавиши в точной арифметике.',
            difference: 'Наибольшее отличие от тени', ulps: 'единиц последнего разряда',
            moved: 'Пикселей, сдвинутых округлением', of: 'из 16',
            spread: 'Разброс рёбер (длиннейшее / кратчайшее − 1)',
            angle: 'Наибольшее отклонение угла от 90°', size: 'Размер относительно начального',
            shadowSize: 'у тени',
            arithmetic: 'Тень того же размера: 0,99 за каждую пару «8, затем 7» — это 1,1 × 0,9, ' +
                'арифметика, а не округление.',
            map: 'Номера вершин там, где их показывает экран, на цветах рёбер',
            said: (what, pixel, moved) => what + '; вершина 1 в пикселе ' + pixel +
                '; округление сдвинуло ' + moved + ' из 16 экранных координат.',
            'rotate +z': 'поворот вокруг OZ, +1,5°', 'rotate -z': 'поворот вокруг OZ, −1,5°',
            'rotate +y': 'поворот вокруг OY, +1,5°', 'rotate -y': 'поворот вокруг OY, −1,5°',
            'rotate +x': 'поворот вокруг OX, +1,5°', 'rotate -x': 'поворот вокруг OX, −1,5°',
            'zoom in': 'ближе', 'zoom out': 'дальше', exit: 'конец работы',
        },
    };

    // A number as the trace writes it: the shortest decimal that reads back, -0 kept.
    const number = value => (Object.is(value, -0) ? '-0' : String(value));
    // The text of the figures of trace field Of, which the tests compare with the trace's.
    const field = (of, text) => '<span data-of="' + of + '">' + text + '</span>';

    // After's text, with where it stops being Before's marked.
    function marked(before, after) {
        let same = 0;
        while (same < after.length && after[same] === before[same]) {
            ++same;
        }
        return same === after.length && before.length === after.length ? after :
            after.slice(0, same) + '<mark>' + after.slice(same) + '</mark>';
    }

    function matrixText(m) {
        const cells = m.map(row => row.map(number));
        const widths = [0, 1, 2, 3].map(c => Math.max(...cells.map(row => row[c].length)));
        return cells.map(row => '  ' + row.map((cell, c) => cell.padStart(widths[c])).join('  '))
            .join('\n');
    }

    // The program's own grouping of a matrix applied to a point (geometry's Apply).
    function apply(m, p) {
        return [0, 1, 2].map(r => ((m[r][0] * p[0] + m[r][1] * p[1]) + m[r][2] * p[2]) + m[r][3]);
    }

    function product(a, b) {
        return a.map(row => [0, 1, 2, 3].map(c =>
            row[0] * b[0][c] + row[1] * b[1][c] + row[2] * b[2][c] + row[3] * b[3][c]));
    }

    // What each of a command's steps does.
    function stageNames(T, steps) {
        return [T.centre, steps[1] && steps[1].transform === 'Scale' ? T.scale : T.turn, T.back];
    }

    function stepsText(T, steps) {
        const names = stageNames(T, steps);
        const text = steps.map((step, i) => {
            const p = step.parameter;
            let said = 'M' + (i + 1) + ' ' + step.transform + ' ' +
                field('steps', Array.isArray(p) ? '(' + p.map(number).join(', ') + ')' :
                    number(p)) +
                ': ' + names[i];
            if (step.transform.startsWith('Rotate')) {
                const m = step.matrix;
                // Where the sine stands below the diagonal, and the column of its cosine.
                const [r, c] = step.transform === 'RotateX' ? [2, 1] :
                    [step.transform === 'RotateY' ? 2 : 1, 0];
                const angle = (p < 0 ? '−' : '') + '1.5°';
                said += '\n  cos ' + angle + ' = ' + number(m[c][c]) + ', sin ' + angle + ' = ' +
                    number(m[r][c]);
            }
            return said + '\n' + field('steps', matrixText(step.matrix));
        });
        if (steps.length === 3) {
            const all = steps.reduce((sofar, s) => product(s.matrix, sofar),
                [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]);
            text.push(T.product + ':\n' + matrixText(all));
        }
        return text.join('\n');
    }

    function showPane() {
        paneQueued = false;
        if (paneBox.hidden || !pane.line) {
            return;
        }
        const from = performance.now();
        const T = Texts[language];
        const now = JSON.parse(pane.line);
        const was = pane.before ? JSON.parse(pane.before) : now;
        const printable = now.byte >= 32 && now.byte < 127;
        const what = now.event === 'start' ? T.start : T.key + ' ' +
            (printable ? String.fromCharCode(now.byte) : T.byte + ' ' + now.byte) + ', ' +
            (now.command ? T[now.command] || now.command : T.ignored) +
            (now.refused ? ': ' + T.refused : '');
        // The last of many keys; Copy link gives them all.
        paneParts.keys.textContent = state.keys.length + ': ' +
            (state.keys.length > ShownKeys ? '…' + state.keys.slice(-ShownKeys) : state.keys);
        paneParts.steps.innerHTML = now.steps && now.steps.length ? stepsText(T, now.steps) : what;
        paneParts.vertices.innerHTML = now.vertices.map((after, v) => {
            const before = was.vertices[v];
            return (v + 1) + [0, 1, 2].map(c => ' ' + 'xyz'[c] + ' ' +
                field('before', number(before[c])) + ' → ' +
                field('vertices', marked(number(before[c]), number(after[c])))).join('\n ') +
                '\n  ' + T.pixel + ' ' + field('beforePixels', was.pixels[v].join(', ')) + ' → ' +
                field('pixels', marked(was.pixels[v].join(', '), now.pixels[v].join(', ')));
        }).join('\n');
        const steps = now.steps || [];
        const names = stageNames(T, steps);
        paneParts.stages.innerHTML = steps.length < 3 ? what : was.vertices.map((point, v) => {
            return (v + 1) + steps.map((step, s) => {
                point = apply(step.matrix, point);
                return ' ' + names[s] + ' ' +
                    field('stage' + (s + 1), '(' + point.map(number).join(', ') + ')');
            }).join('\n ');
        }).join('\n');
        const drift = now.drift;
        paneParts.drift.innerHTML = !drift ? T.shadow : [T.shadow,
            T.difference + ': ' + field('drift', number(drift.largestDifference)) + ' (' +
                field('drift', number(drift.largestDifferenceUlps)) + ' ' + T.ulps + ')',
            T.moved + ': ' + field('moved', now.moved) + ' ' + T.of,
            T.spread + ': ' + field('drift', number(drift.edgeSpread)),
            T.angle + ': ' + field('drift', number(drift.largestAngleError)) + '°',
            T.size + ': ' + field('drift', number(drift.size)) + ', ' + T.shadowSize + ' ' +
                field('drift', number(drift.shadowSize)),
            T.arithmetic].join('\n');
        drawMap(T, now.pixels);
        paneParts.said.textContent = now.event === 'start' ? T.start :
            T.said(what, now.pixels[0].join(', '), now.moved);
        state.paneKeys = state.traced;
        state.paneAt = performance.now();
        state.paneWork = state.paneAt - from;
    }

    // The vertices' numbers on a small copy of the edges, in their colours; vertices on the
    // same spot share a label.
    function drawMap(T, pixels) {
        const map = paneParts.map.getContext('2d');
        const at = new Map();
        map.fillStyle = '#000';
        map.fillRect(0, 0, 160, 120);
        for (const [from, to, colour] of edges) {
            map.strokeStyle = '#' + Palette[colour & 15];
            map.beginPath();
            map.moveTo(pixels[from - 1][0] / 4, pixels[from - 1][1] / 4);
            map.lineTo(pixels[to - 1][0] / 4, pixels[to - 1][1] / 4);
            map.stroke();
        }
        pixels.forEach((pixel, v) => {
            const place = Math.round(pixel[0] / 4) + ' ' + Math.round(pixel[1] / 4);
            at.set(place, [at.has(place) ? at.get(place)[0] + ',' + (v + 1) : v + 1,
                at.has(place) ? at.get(place)[1] : pixel]);
        });
        map.fillStyle = '#fff';
        map.font = '10px sans-serif';
        const said = [];
        for (const [names, [x, y]] of at.values()) {
            map.fillText(names, x / 4 + 2, y / 4 - 2);
            said.push(names + ' (' + x + ', ' + y + ')');
        }
        paneParts.map.setAttribute('aria-label', T.map + ': ' + said.join('; '));
    }

    function showLanguage() {
        const T = Texts[language];
        paneBox.lang = language;
        for (const part of paneBox.querySelectorAll('[data-t]')) {
            part.textContent = T[part.dataset.t];
        }
        document.getElementById('language').textContent = T.other;
        document.getElementById('language').lang = language === 'en' ? 'ru' : 'en';
        showPane();
    }

    document.getElementById('language').addEventListener('click', () => {
        language = language === 'en' ? 'ru' : 'en';
        showLanguage();
    });

    numbersButton.addEventListener('click', () => {
        paneBox.hidden = !paneBox.hidden;
        numbersButton.setAttribute('aria-expanded', String(!paneBox.hidden));
        showPane();
    });

    // Draws the rectangle of the program's pixels onto the page's canvas: at a whole factor
    // that rectangle alone, pixel for pixel; at a fractional one the whole picture, so that
    // every picture pixel keeps the one size it has there.
    function paint(left, top, width, height) {
        const across = canvas.width / ScreenWidth;
        const down = canvas.height / ScreenHeight;
        shown.imageSmoothingEnabled = false;
        if (Number.isInteger(across) && Number.isInteger(down)) {
            shown.drawImage(picture, left, top, width, height, left * across, top * down,
                width * across, height * down);
        } else {
            shown.drawImage(picture, 0, 0, ScreenWidth, ScreenHeight, 0, 0, canvas.width,
                canvas.height);
        }
    }

    // The page's canvas holds as many pixels as the screen shows it at: the size asked for,
    // or, where the browser says in device pixels (devicePixelContentBoxSize), what it shows.
    function holdPixels(width, height) {
        if (canvas.width !== width || canvas.height !== height) {
            canvas.width = width;
            canvas.height = height;
            paint(0, 0, ScreenWidth, ScreenHeight);
        }
        state.canvasSize = [width, height];
    }

    // The device pixel nearest At, between From and To, whose place in CSS pixels the layout
    // holds exactly (it keeps places in 64ths of a CSS pixel): elsewhere the browser may draw
    // the picture a fraction of a device pixel off, blending its edges.
    function onLayoutGrid(at, from, to, ratio) {
        const exact = device => {
            const units = device / ratio * 64;
            return Math.abs(units - Math.round(units)) < 1e-6;
        };
        for (let step = 0; step <= 64; ++step) {
            if (at - step >= from && exact(at - step)) {
                return at - step;
            }
            if (at + step <= to && exact(at + step)) {
                return at + step;
            }
        }
        return at;
    }

    // The place asked for last, and its size in device pixels.
    let placed = '';
    let asked = [0, 0];
    // The picture at the largest whole factor of device pixels that fits and fills at least
    // three quarters of the room, otherwise at the largest factor that fits; centred, its
    // corner on a device pixel, its edge inside the room.
    function fitScreen() {
        const box = screenBox.getBoundingClientRect();
        const ratio = window.devicePixelRatio || 1;
        const left = Math.ceil((box.left + Edge) * ratio);
        const top = Math.ceil((box.top + Edge) * ratio);
        const across = Math.max(Math.floor((box.right - Edge) * ratio) - left, 1);
        const down = Math.max(Math.floor((box.bottom - Edge) * ratio) - top, 1);
        const fits = Math.min(across / ScreenWidth, down / ScreenHeight);
        const whole = Math.floor(fits);
        const exact = whole >= 1 && whole >= WholeFill * fits;
        const width = exact ? ScreenWidth * whole : Math.max(Math.floor(ScreenWidth * fits), 1);
        const height = exact ? ScreenHeight * whole : Math.max(Math.floor(ScreenHeight * fits), 1);
        const x = onLayoutGrid(left + Math.floor((across - width) / 2), left,
            left + across - width, ratio);
        const y = onLayoutGrid(top + Math.floor((down - height) / 2), top, top + down - height,
            ratio);
        const place = [width / ratio + 'px', height / ratio + 'px', x / ratio - box.left + 'px',
            y / ratio - box.top + 'px'];
        state.scale = exact ? whole : width / ScreenWidth;
        state.exact = exact;
        state.ratio = ratio;
        // The same place again keeps what the browser said it shows.
        if (place.join() === placed) {
            return;
        }
        placed = place.join();
        asked = [width, height];
        [canvas.style.width, canvas.style.height, canvas.style.left, canvas.style.top] = place;
        holdPixels(width, height);
    }

    // A change of devicePixelRatio alone (the window moved to another monitor, a zoom) fires
    // no resize: the query for the ratio now tells when it stops holding.
    function watchRatio() {
        const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
        query.addEventListener('change', function changed() {
            query.removeEventListener('change', changed);
            fitScreen();
            watchRatio();
        });
    }

    window.addEventListener('resize', fitScreen);
    window.addEventListener('orientationchange', fitScreen);
    if (window.screen && screen.orientation) {
        screen.orientation.addEventListener('change', fitScreen);
    }
    new ResizeObserver(fitScreen).observe(screenBox);
    try {
        new ResizeObserver(entries => {
            const size = entries[0].devicePixelContentBoxSize;
            if (!size || !size[0]) {
                return;
            }
            const width = size[0].inlineSize;
            const height = size[0].blockSize;
            state.deviceSize = [width, height];
            // A pixel more or less is the browser's rounding of the place asked for; more is
            // a browser that counts device pixels otherwise (an emulated ratio), kept to the
            // size asked for.
            if (Math.abs(width - asked[0]) <= 1 && Math.abs(height - asked[1]) <= 1) {
                holdPixels(width, height);
            }
        }).observe(canvas, { box: 'device-pixel-content-box' });
    } catch (error) {
        // A browser without the device-pixel box keeps the size asked for.
    }
    watchRatio();
    fitScreen();

    linked = readLink();
    startRun();
})();
