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
// The state of the page is in window.cube3dPage, for the tests and the benchmark.
'use strict';

(function () {
    const ScreenWidth = 640;
    const ScreenHeight = 480;
    const RecordingFile = '/cube3d.gif';
    const DownloadName = 'cube3d.gif';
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
    };
    window.cube3dPage = state;

    let current = null;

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
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([bytes], { type: 'image/gif' }));
        link.download = DownloadName;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
        savedLine.textContent = 'The recording was downloaded as ' + DownloadName + '.';
        return true;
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
        };
        current = run;
        state.runs += 1;
        state.phase = 'loading';
        state.exitCode = null;
        state.error = '';
        state.waiting = false;
        state.legendAt = 0;
        state.pictures = 0;
        state.module = null;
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
                }
                return run.stdin.length > 0;
            },
            nextInput() {
                return new Promise(resolve => {
                    run.wake = resolve;
                    if (run === current) {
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

    startRun();
})();
