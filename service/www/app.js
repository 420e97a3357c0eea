// The operator's page: the queue, uploads, the running job drawn live, its messages, and the
// controls. It talks to nothing but the service that served it; the token is asked once and
// kept in this browser's local storage.
"use strict";

const $ = (id) => document.getElementById(id);
const state = {
  token: localStorage.getItem("vantrel-token") || "",
  held: true,
  running: null,      // the running job's id
  runningState: "",
  shown: null,        // the job whose marks and messages are shown
  segments: [],       // its marks: x0, y0, x1, y1 in bits
  lastSeq: 0,
};
const kMostSegments = 400000;

async function api(path, options = {}) {
  const headers = Object.assign({}, options.headers, { Authorization: "Bearer " + state.token });
  const res = await fetch(path, Object.assign({}, options, { headers }));
  if (res.status === 401) {
    askToken("The token was refused.");
    throw new Error("unauthorized");
  }
  return res;
}

function askToken(why) {
  $("token-error").textContent = why || "";
  if (!$("token-dialog").open) $("token-dialog").showModal();
}

$("token-form").addEventListener("submit", () => {
  state.token = $("token-input").value.trim();
  localStorage.setItem("vantrel-token", state.token);
  start();
});

// --- The queue --------------------------------------------------------------------------

function showQueue(held) {
  state.held = held;
  const badge = $("queue-state");
  badge.textContent = held ? "queue held" : "queue released";
  badge.className = "badge " + (held ? "held" : "ok");
  $("hold-toggle").textContent = held ? "Release queue" : "Hold queue";
}

$("hold-toggle").addEventListener("click", async () => {
  const res = await api("/api/queue/" + (state.held ? "release" : "hold"), { method: "POST" });
  if (res.ok) showQueue((await res.json()).held);
});

async function refreshJobs() {
  const res = await api("/api/jobs?limit=30");
  if (!res.ok) return;
  const body = document.querySelector("#jobs tbody");
  body.replaceChildren();
  for (const job of (await res.json()).jobs) {
    const row = document.createElement("tr");
    row.dataset.job = job.id;
    const cells = [String(job.id), job.name, job.state];
    for (const [i, text] of cells.entries()) {
      const cell = document.createElement("td");
      cell.textContent = text;
      if (i === 2) cell.className = "state-" + job.state;
      row.append(cell);
    }
    const action = document.createElement("td");
    if (job.state === "queued") {
      const cancel = document.createElement("button");
      cancel.textContent = "Cancel";
      cancel.addEventListener("click", () => api(`/api/jobs/${job.id}/cancel`, { method: "POST" }));
      action.append(cancel);
    } else {
      const show = document.createElement("button");
      show.textContent = "Show";
      show.addEventListener("click", () => showJob(job.id));
      action.append(show);
    }
    row.append(action);
    body.append(row);
  }
}

// --- Uploads ------------------------------------------------------------------------------

async function upload(file) {
  const result = $("upload-result");
  result.className = "";
  result.textContent = "Uploading " + file.name + "...";
  const res = await api("/api/jobs?name=" + encodeURIComponent(file.name), {
    method: "POST",
    headers: { "Content-Type": "application/octet-stream" },
    body: file,
  });
  const reply = await res.json();
  if (res.ok) {
    result.textContent = `Job ${reply.id} (${file.name}) queued` +
        (reply.held ? "; release the queue to run it." : ".");
  } else {
    result.className = "error";
    result.textContent = file.name + ": " + reply.error;
  }
  refreshJobs();
}

const drop = $("drop");
drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("over"); });
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (e) => {
  e.preventDefault();
  drop.classList.remove("over");
  for (const file of e.dataTransfer.files) upload(file);
});
$("file").addEventListener("change", (e) => {
  for (const file of e.target.files) upload(file);
  e.target.value = "";
});

// --- The running job ----------------------------------------------------------------------

function showControls() {
  const live = state.running !== null;
  $("stop").disabled = !live;
  $("pause").disabled = !live;
  $("pause").textContent = state.runningState === "paused" ? "Resume" : "Pause";
}

$("stop").addEventListener("click", () => {
  if (state.running !== null) api(`/api/jobs/${state.running}/stop`, { method: "POST" });
});
$("pause").addEventListener("click", () => {
  if (state.running === null) return;
  const action = state.runningState === "paused" ? "resume" : "pause";
  api(`/api/jobs/${state.running}/${action}`, { method: "POST" });
});

function addMessage(text) {
  const item = document.createElement("li");
  // "[2,-1]text" is a report, "[1,line]text" a script error.
  const m = /^\[(\d+),(-?\d+)\](.*)$/s.exec(text);
  item.textContent = m ? (m[1] === "1" ? `line ${m[2]}: ${m[3]}` : m[3]) : text;
  if (m && m[1] === "1") item.className = "error";
  const list = $("messages");
  list.append(item);
  list.scrollTop = list.scrollHeight;
}

let drawPending = false;
function draw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => {
    drawPending = false;
    const canvas = $("canvas"), g = canvas.getContext("2d"), s = state.segments;
    g.fillStyle = "#fff";
    g.fillRect(0, 0, canvas.width, canvas.height);
    canvas.dataset.segments = String(s.length / 4);
    if (s.length === 0) return;
    let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    for (let i = 0; i < s.length; i += 2) {
      minX = Math.min(minX, s[i]); maxX = Math.max(maxX, s[i]);
      minY = Math.min(minY, s[i + 1]); maxY = Math.max(maxY, s[i + 1]);
    }
    const margin = 20, size = Math.max(maxX - minX, maxY - minY, 1);
    const scale = (canvas.width - 2 * margin) / size;
    // y grows upward on the field.
    const px = (x) => margin + (x - minX) * scale;
    const py = (y) => canvas.height - margin - (y - minY) * scale;
    g.strokeStyle = "#111";
    g.lineWidth = 1.5;
    g.beginPath();
    for (let i = 0; i < s.length; i += 4) {
      g.moveTo(px(s[i]), py(s[i + 1]));
      if (s[i] === s[i + 2] && s[i + 1] === s[i + 3]) {
        g.lineTo(px(s[i]) + 1, py(s[i + 1]));  // a dot
      } else {
        g.lineTo(px(s[i + 2]), py(s[i + 3]));
      }
    }
    g.stroke();
  });
}

function addSegments(list) {
  for (const v of list) {
    if (state.segments.length >= kMostSegments * 4) break;
    state.segments.push(v);
  }
  draw();
}

// Shows a job: its title, its messages, and its marks (live when it runs, else its preview
// drawn by the service).
async function showJob(id) {
  state.shown = id;
  state.segments = [];
  state.lastSeq = 0;
  $("messages").replaceChildren();
  draw();
  const res = await api(`/api/jobs/${id}`);
  if (!res.ok) return;
  const job = await res.json();
  $("current-title").textContent = `Job ${job.id}: ${job.name} (${job.state})`;
  for (const m of job.messages) {
    if (m.seq > state.lastSeq) { addMessage(m.text); state.lastSeq = m.seq; }
  }
  if (job.state === "running" || job.state === "paused") {
    const marks = await api(`/api/jobs/${id}/marks`);
    if (marks.ok) addSegments((await marks.json()).segments);
  }
}

function onState(e) {
  if (e.state === "running" || e.state === "paused") {
    if (state.running !== e.job) {
      state.running = e.job;
      showJob(e.job);
    }
    state.runningState = e.state;
  } else if (e.job === state.running) {
    state.running = null;
    state.runningState = "";
  }
  if (e.job === state.shown) {
    $("current-title").textContent = `Job ${e.job}: ${e.state}` + (e.note ? ` (${e.note})` : "");
  }
  showControls();
  refreshJobs();
}

function onEvent(type, data) {
  const e = JSON.parse(data);
  if (type === "state") onState(e);
  else if (type === "queue") showQueue(e.held);
  else if (type === "message" && e.job === state.shown && e.seq > state.lastSeq) {
    state.lastSeq = e.seq;
    addMessage(e.text);
  } else if (type === "marks" && e.job === state.shown) addSegments(e.segments);
  else if (type === "progress" && e.job === state.shown) {
    $("progress").textContent = `${e.records} records, marked ${e.marked_mm.toFixed(1)} mm, ` +
        `est. ${e.estimated_s.toFixed(2)} s, ${e.elapsed_s.toFixed(1)} s elapsed`;
  } else if (type === "reset") refreshStatus();
}

// The event stream, read through fetch so that the token goes in a header; on a break it
// reconnects and catches up.
async function follow() {
  const connection = $("connection");
  for (;;) {
    try {
      const res = await api("/api/events");
      connection.textContent = "live";
      connection.className = "badge ok";
      await refreshStatus();
      const reader = res.body.getReader(), decoder = new TextDecoder();
      let buffer = "";
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += decoder.decode(value, { stream: true });
        let end;
        while ((end = buffer.indexOf("\n\n")) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          let type = "message", data = "";
          for (const line of block.split("\n")) {
            if (line.startsWith("event: ")) type = line.slice(7);
            else if (line.startsWith("data: ")) data += line.slice(6);
          }
          if (data) onEvent(type, data);
        }
      }
    } catch (err) {
      if (err.message === "unauthorized") { started = false; return; }
    }
    connection.textContent = "offline";
    connection.className = "badge";
    await new Promise((r) => setTimeout(r, 2000));
  }
}

async function refreshStatus() {
  const res = await api("/api/status");
  if (!res.ok) return;
  const s = await res.json();
  showQueue(s.held);
  if (s.running !== null && s.running !== state.running) {
    state.running = s.running;
    const job = await (await api(`/api/jobs/${s.running}`)).json();
    state.runningState = job.state;
    showJob(s.running);
  }
  showControls();
  refreshJobs();
}

let started = false;
function start() {
  if (!state.token) return askToken();
  if (started) return refreshStatus();
  started = true;
  follow();
}

start();
