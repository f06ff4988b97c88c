/*
 * Pages of the VELTAN development hub: one small single-page app that routes on
 * location.pathname and stands in for the hub's web front-end inside the desktop client.
 *
 * It keeps its session with the Supabase browser client under the client's default storage
 * key (sb-127-auth-token for a backend on 127.0.0.1), so a session document that the desktop
 * client writes there before the page starts signs the page in without any network call.
 *
 * Routes: "/", "/ukoly", "/zakazky", "/nabidky", "/zakaznici", "/montaze", "/reporty",
 * "/finance", "/provoz", "/nastaveni", "/ukoly/projekty", "/ukoly/projekty/<id>",
 * "/napoveda"; anything else shows "Stránka nenalezena".
 *
 * Stable element ids (the web and end-to-end tests drive the page through them):
 *   #section-title        title of the page (Czech section label, project name, ...)
 *   #signed-in-as         "Přihlášen: <jméno> (<e-mail>)" or "Nepřihlášen";
 *                         attributes data-signed-in="true|false", data-email, data-user-id
 *   #host-info            whether the page runs inside the desktop client
 *   #content              the page's own content
 *   #project-list         on /ukoly/projekty: one link per project, a[data-project-id]
 *   #project-name         on /ukoly/projekty/<id>: the project's name
 *   #last-command         what the last command from the client was
 *   #command-view         what the page shows for it (search results, notifications, new item)
 *   #unread-count         the unread count last reported to the client (3 on every load)
 *   #btn-unread-plus      raises the unread count by one and reports it
 *   #btn-unread-clear     sets the unread count to 0 and reports it
 *   #btn-notify           raises a Web Notification (asking for the permission first);
 *                         a page opened with ?notify=<text> raises one with that body on load
 *   #notify-status        the permission and whether the notification was clicked
 *   #spell-field          a text field with a misspelled Czech word, for spell checking
 *   #btn-refresh          refreshes the session and hands the new tokens to the client
 *   #btn-signout          asks the client to sign out
 *   #session-status       outcome of the last refresh or sign-out
 *   #dl-attachment        /files/priloha.pdf (Content-Disposition: attachment)
 *   #dl-attribute         /files/priloha.pdf with the download attribute
 *   #dl-unknown           /files/data.veltan (a type no view can show)
 *   #dl-broken            /files/broken (a download that fails)
 *   #btn-alert, #btn-confirm, #btn-prompt   page dialogs; #dialog-result shows the answer
 *   Access keys (Alt+key with the page focused), for driving the page from the keyboard:
 *   s #dl-attachment, u #btn-alert, o #btn-confirm
 *   #upload-single        file input for one file
 *   #upload-multi         file input with the multiple attribute; #upload-result shows the choice
 *   #link-foreign         another host (DEVHUB.foreign + "/")
 *   #link-other-port      the hub's host on another port (the backend's port, /mailbox)
 *   #link-mailto, #link-tel, #link-file   mailto:, tel: and file:///etc/hosts
 *   #link-blank           target=_blank link to /ukoly/projekty
 *   #btn-window-open      window.open("/napoveda")
 *   #btn-window-open-data window.open of a data: address
 *   #btn-open-blob        navigates the page to a blob: document
 *   #frame-foreign        iframe with DEVHUB.foreign + "/frame.html", which tries to post
 *                         bridge messages that the client must ignore
 *   #bridge-log           the messages this page posted to the client (tokens never shown)
 *   #page-nav             links to every section; shown only outside the desktop client
 *
 * Messages posted to the client (window.webkit.messageHandlers.veltan.postMessage):
 *   {type:"projects", items:[{id, name, color}, ...]}   on every load (14 demo projects)
 *   {type:"unread", count:N}                            on every load (3) and from the buttons
 *   {type:"searchDone"}                                 after a search command
 *   {type:"session", access_token, refresh_token}       after the page's session was refreshed
 *   {type:"signOut"}                                    from #btn-signout
 *
 * Commands from the client (window.__veltanCommand(cmd)):
 *   {type:"search", query?}, {type:"notifications"}, {type:"new", kind}
 *
 * Reports POSTed as JSON to /__report, one after the other in the order they happen; each
 * carries the page's path and the wall-clock time it was made (at, milliseconds since the
 * epoch, which the benchmark compares with when it started the client). Tokens are never
 * reported.
 *   {event:"loaded", path, signedIn, userId, email, bridge, appVersion[, error]}
 *       after the page read its session; the projects and unread messages were posted before
 *   {event:"command", path, command}          every command received, as received
 *   {event:"posted", path, message, bridge}   every message posted; a session message is
 *                                             reported as {type:"session"} only
 *   {event:"auth", path, authEvent}           TOKEN_REFRESHED or SIGNED_OUT of the page's client
 *   {event:"refresh", path, ok[, error]}      outcome of #btn-refresh
 *   {event:"dialog", path, kind:"alert"|"confirm"|"prompt"[, answer]}
 *   {event:"upload", path, input, files:[names][, cancelled]}
 *   {event:"windowOpen", path, url, opened}
 *   {event:"blob", path}
 *   {event:"scriptError", path, message[, source, line]}
 *   {event:"notification", permission, shown, title, body}   a Web Notification raised (or refused)
 *   {event:"notificationClicked", title}      the user clicked one of this page's notifications
 *   {event:"pageshow", persisted}             the page was shown: loaded, or brought back from the
 *                                             back/forward cache (persisted)
 *   {event:"viewport", width}                 the page's width in CSS pixels, on load and on
 *                                             every resize (a page zoom changes it too)
 *   {event:"visibility", state}               the page was hidden or shown (document.visibilityState:
 *                                             "hidden" or "visible"), e.g. when the client shows
 *                                             another section; the benchmark times section switches
 *                                             with it
 * The frame page reports {event:"frame", path:"/frame.html", attempts:[...]} the same way.
 */
"use strict";

(function () {
  // ---------------------------------------------------------------------------------------
  // Reports for the tests. They are chained so that the server stores them in the order the
  // page made them; keepalive lets the last one out even when a navigation follows at once.
  let reportChain = Promise.resolve();

  function report(entry) {
    const body = JSON.stringify(Object.assign({}, entry, { path: location.pathname, at: Date.now() }));
    reportChain = reportChain.then(() =>
      fetch("/__report", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body,
        keepalive: true,
      }).catch(() => {})
    );
  }

  window.addEventListener("error", (e) =>
    report({ event: "scriptError", message: String(e.message), source: e.filename, line: e.lineno })
  );
  window.addEventListener("unhandledrejection", (e) => {
    const reason = e.reason;
    report({ event: "scriptError", message: String(reason && reason.message ? reason.message : reason) });
  });

  // ---------------------------------------------------------------------------------------
  // Fixed content.
  const kSections = {
    "/": { title: "Přehled", text: "Souhrn dne: úkoly, zakázky a montáže na jednom místě." },
    "/ukoly": { title: "Úkoly", text: "Úkoly týmu rozdělené podle projektů." },
    "/zakazky": { title: "Zakázky", text: "Rozpracované a dokončené zakázky." },
    "/nabidky": { title: "Nabídky", text: "Nabídky zákazníkům a jejich stav." },
    "/zakaznici": { title: "Zákazníci", text: "Adresář zákazníků a kontaktních osob." },
    "/montaze": { title: "Montáže", text: "Plán montáží a výjezdů." },
    "/reporty": { title: "Reporty", text: "Přehledy a statistiky." },
    "/finance": { title: "Finance", text: "Faktury, platby a rozpočty." },
    "/provoz": { title: "Provoz", text: "Sklad, vozidla a chod firmy." },
    "/nastaveni": { title: "Nastavení", text: "Nastavení hubu a uživatelů." },
  };

  // More than twelve, so that the client's sidebar shows its "Všechny projekty (N)" row.
  const kProjects = [
    { id: "skola-brno", name: "Rekonstrukce školy Brno", color: "#3B82F6" },
    { id: "bytovy-dum-olomouc", name: "Bytový dům Olomouc", color: "#EF4444" },
    { id: "hala-zlin", name: "Výrobní hala Zlín", color: "#10B981" },
    { id: "kancelare-praha", name: "Kanceláře Praha 4", color: "#F59E0B" },
    { id: "zahrada-jihlava", name: "Zimní zahrada Jihlava", color: "#8B5CF6" },
    { id: "fasada-ostrava", name: "Fasáda Ostrava-Poruba", color: "#EC4899" },
    { id: "okna-plzen", name: "Výměna oken Plzeň", color: "#14B8A6" },
    { id: "pergola-tabor", name: "Pergola Tábor", color: "#F97316" },
    { id: "sklad-kladno", name: "Sklad Kladno", color: "#6366F1" },
    { id: "skolka-liberec", name: "Mateřská škola Liberec", color: "#84CC16" },
    { id: "hotel-krumlov", name: "Hotel Český Krumlov", color: "#0EA5E9" },
    { id: "vila-karlovy-vary", name: "Vila Karlovy Vary", color: "#D946EF" },
    { id: "nemocnice-pardubice", name: "Nemocnice Pardubice", color: "#22C55E" },
    { id: "radnice-trebic", name: "Radnice Třebíč", color: "#A855F7" },
  ];

  const kNotifications = [
    "Petr Obchodník vám přidělil úkol „Zaměření oken“.",
    "Zakázka Z-2024-118 čeká na schválení.",
    "Montáž Pergola Tábor byla přesunuta na čtvrtek.",
    "Nový komentář u projektu Rekonstrukce školy Brno.",
    "Faktura F-0457 byla uhrazena.",
  ];

  const kNewKinds = {
    task: "Nový úkol",
    project: "Nový projekt",
    order: "Nová zakázka",
    customer: "Nový zákazník",
  };

  // ---------------------------------------------------------------------------------------
  // Small DOM helpers; every text goes in as text, never as markup.
  const $ = (id) => document.getElementById(id);

  function el(tag, attrs, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attrs || {})) {
      if (key.startsWith("data-") || key === "id" || key === "href" || key === "class") {
        node.setAttribute(key, value);
      } else {
        node[key] = value;
      }
    }
    for (const child of children) {
      node.append(child instanceof Node ? child : String(child));
    }
    return node;
  }

  function projectDot(color) {
    const dot = el("span", { class: "dot" });
    dot.style.background = color;
    return dot;
  }

  function projectHref(id) {
    return "/ukoly/projekty/" + encodeURIComponent(id);
  }

  // Compares texts the way a Czech user expects from a search box: without case and accents.
  function fold(text) {
    return String(text).normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
  }

  // ---------------------------------------------------------------------------------------
  // The bridge to the desktop client.
  function bridge() {
    try {
      const handler = window.webkit.messageHandlers.veltan;
      return handler && typeof handler.postMessage === "function" ? handler : null;
    } catch (e) {
      return null;
    }
  }

  function post(message) {
    const handler = bridge();
    if (handler) {
      try {
        handler.postMessage(message);
      } catch (e) {
        report({ event: "scriptError", message: "postMessage: " + e.message });
      }
    }
    const shown = message.type === "session" ? { type: "session" } : message;
    const text =
      message.type === "projects" ? "projects: " + message.items.length + " projektů" : JSON.stringify(shown);
    const summary = text + (handler ? "" : " (neodesláno, most chybí)");
    $("bridge-log").append(el("li", {}, summary));
    report({ event: "posted", message: shown, bridge: Boolean(handler) });
  }

  // The page hands every new pair of tokens to the client once, whether it came from the
  // refresh button or from the client library's own refresh.
  // Refresh tokens rotate on every refresh, so the pair identifies a refresh even when two
  // access tokens issued within the same second are equal.
  let lastHandedTokens = null;

  function handOverTokens(session) {
    if (!session || typeof session.access_token !== "string" || typeof session.refresh_token !== "string") {
      return;
    }
    const tokens = session.access_token + "\n" + session.refresh_token;
    if (tokens === lastHandedTokens) {
      return;
    }
    lastHandedTokens = tokens;
    post({ type: "session", access_token: session.access_token, refresh_token: session.refresh_token });
  }

  // ---------------------------------------------------------------------------------------
  // Routing.
  function route(pathname) {
    let path = pathname.replace(/\/+$/, "") || "/";
    if (path === "/index.html") {
      path = "/";
    }
    if (Object.prototype.hasOwnProperty.call(kSections, path)) {
      return Object.assign({ kind: "section", path }, kSections[path]);
    }
    if (path === "/ukoly/projekty") {
      return { kind: "projects", title: "Projekty" };
    }
    const prefix = "/ukoly/projekty/";
    if (path.startsWith(prefix)) {
      let id = path.slice(prefix.length);
      try {
        id = decodeURIComponent(id);
      } catch (e) {
        // A malformed escape stays as it was typed.
      }
      const project = kProjects.find((p) => p.id === id) || null;
      return { kind: "project", id, project, title: project ? project.name : "Projekt " + id };
    }
    if (path === "/napoveda") {
      return { kind: "help", title: "Nápověda" };
    }
    return { kind: "missing", title: "Stránka nenalezena" };
  }

  function renderContent(page) {
    const content = $("content");
    content.replaceChildren();
    switch (page.kind) {
      case "section":
        content.append(el("p", {}, page.text));
        if (page.path === "/ukoly") {
          content.append(el("p", {}, el("a", { href: "/ukoly/projekty" }, "Všechny projekty")));
        }
        break;
      case "projects": {
        const list = el("ul", { id: "project-list", class: "projects" });
        for (const p of kProjects) {
          const link = el("a", { href: projectHref(p.id), "data-project-id": p.id }, p.name);
          list.append(el("li", {}, projectDot(p.color), link));
        }
        content.append(el("p", {}, "Všechny projekty (" + kProjects.length + ")"), list);
        break;
      }
      case "project":
        if (page.project) {
          const name = el("strong", { id: "project-name" }, page.project.name);
          content.append(el("p", {}, projectDot(page.project.color), name));
          content.append(el("p", {}, "Úkoly, dokumenty a termíny projektu."));
        } else {
          content.append(el("p", { id: "project-name" }, "Projekt „" + page.id + "“ neexistuje."));
        }
        content.append(el("p", {}, el("a", { href: "/ukoly/projekty" }, "Zpět na všechny projekty")));
        break;
      case "help":
        content.append(
          el(
            "p",
            {},
            "Vývojový hub zastupuje webovou část hubu. Každá stránka hlásí aplikaci projekty a počet " +
              "nepřečtených oznámení a odpovídá na příkazy z panelu nástrojů."
          ),
          el(
            "p",
            {},
            "Níže jsou prvky pro zkoušky: stahování, dialogy, nahrávání souborů, odkazy a rámec z jiného webu."
          )
        );
        break;
      default:
        content.append(
          el("p", {}, "Adresa " + location.pathname + " neexistuje."),
          el("p", {}, el("a", { href: "/" }, "Na přehled"))
        );
    }
  }

  function renderNav() {
    const nav = $("page-nav");
    for (const [path, section] of Object.entries(kSections)) {
      nav.append(el("a", { href: path }, section.title));
    }
    nav.append(el("a", { href: "/ukoly/projekty" }, "Projekty"), el("a", { href: "/napoveda" }, "Nápověda"));
    nav.hidden = false;
  }

  // ---------------------------------------------------------------------------------------
  // Commands from the client.
  function showCommand(text, ...view) {
    $("last-command").textContent = text;
    $("command-view").replaceChildren(...view);
  }

  function runSearch(query) {
    const hasQuery = typeof query === "string" && query !== "";
    if (!hasQuery) {
      showCommand("Hledání bez dotazu", el("p", {}, "Zadejte, co hledáte."));
      return;
    }
    const needle = fold(query.trim());
    const found = kProjects.filter((p) => fold(p.name).includes(needle));
    const list = el("ul", { id: "search-results" });
    for (const p of found) {
      list.append(el("li", {}, el("a", { href: projectHref(p.id) }, p.name)));
    }
    showCommand("Hledání: „" + query + "“", el("p", {}, "Nalezeno: " + found.length), list);
  }

  function showNotifications() {
    const list = el("ul", { id: "notification-list" });
    for (const text of kNotifications.slice(0, Math.max(unread, 0))) {
      list.append(el("li", {}, text));
    }
    const summary = unread > 0 ? "Nepřečtených: " + unread : "Žádná nepřečtená oznámení.";
    showCommand("Oznámení", el("p", {}, summary), list);
  }

  function showNewItem(kind) {
    const label = kNewKinds[kind] || "Nová položka";
    showCommand(
      label + " (" + String(kind) + ")",
      el("h3", { id: "new-item-title" }, label),
      el("label", {}, "Název: ", el("input", { type: "text", id: "new-item-name" }))
    );
  }

  window.__veltanCommand = function (command) {
    if (typeof command === "string") {
      try {
        command = JSON.parse(command);
      } catch (e) {
        command = null;
      }
    }
    const valid = command !== null && typeof command === "object" && !Array.isArray(command);
    report({ event: "command", command: command === undefined ? null : command });
    if (!valid) {
      showCommand("Neznámý příkaz");
      return;
    }
    switch (command.type) {
      case "search":
        runSearch(command.query);
        post({ type: "searchDone" });
        break;
      case "notifications":
        showNotifications();
        break;
      case "new":
        showNewItem(command.kind);
        break;
      default:
        showCommand("Neznámý příkaz: " + String(command.type));
    }
  };

  // ---------------------------------------------------------------------------------------
  // Unread count.
  let unread = 3;

  function setUnread(count) {
    unread = count;
    $("unread-count").textContent = String(count);
    post({ type: "unread", count });
  }

  // ---------------------------------------------------------------------------------------
  // Session.
  function showUser(session) {
    const target = $("signed-in-as");
    const user = session ? session.user || {} : null;
    if (!session) {
      target.textContent = "Nepřihlášen";
    } else {
      const meta = user.user_metadata || {};
      const name = meta.full_name || meta.name || "";
      const email = user.email || "";
      const who = name && email ? name + " (" + email + ")" : name || email || user.id || "neznámý uživatel";
      target.textContent = "Přihlášen: " + who;
    }
    target.dataset.signedIn = String(Boolean(session));
    target.dataset.email = (user && user.email) || "";
    target.dataset.userId = (user && user.id) || "";
  }

  function createClient(config) {
    if (!config || typeof config.supabaseUrl !== "string" || typeof config.anonKey !== "string") {
      return { error: "Chybí konfigurace vývojového hubu (config.js)." };
    }
    if (!window.supabase || typeof window.supabase.createClient !== "function") {
      return { error: "Chybí knihovna Supabase (vendor/supabase.js)." };
    }
    try {
      return { client: window.supabase.createClient(config.supabaseUrl, config.anonKey) };
    } catch (e) {
      return { error: "Klienta Supabase nelze vytvořit: " + e.message };
    }
  }

  // ---------------------------------------------------------------------------------------
  // Web Notifications, as the hub raises them for new messages.
  async function raiseNotification(body) {
    const title = "Nová zpráva – " + document.title.split(" – ")[0];
    const status = (text) => ($("notify-status").textContent = text);
    if (typeof Notification === "undefined") {
      status("Oznámení nejsou k dispozici.");
      report({ event: "notification", permission: "unsupported", shown: false, title, body });
      return;
    }
    // A page that already has the permission does not ask: the engine refuses a question
    // asked without a click.
    let permission = Notification.permission;
    if (permission === "default") {
      permission = await Notification.requestPermission();
    }
    if (permission !== "granted") {
      status("Oznámení nepovolena: " + permission);
      report({ event: "notification", permission, shown: false, title, body });
      return;
    }
    const notification = new Notification(title, { body });
    notification.onclick = () => {
      status("Oznámení otevřeno.");
      report({ event: "notificationClicked", title });
    };
    status("Oznámení odesláno.");
    report({ event: "notification", permission, shown: true, title, body });
  }

  // ---------------------------------------------------------------------------------------
  // A live page's work: it reads a table now and then, as the hub's pages do, so a session that
  // died at the backend shows as refused reads.
  function startPeriodicReads(config, client) {
    const seconds = Number(config && config.readInterval);
    if (!client || !(seconds > 0)) {
      return;
    }
    setInterval(async () => {
      const { error, status } = await client.from("profiles").select("id").limit(1);
      report({ event: "read", ok: !error, status: status || 0, error: error ? error.message : null });
    }, seconds * 1000);
  }

  // ---------------------------------------------------------------------------------------
  // What a hostile script in a hub page would try (?hostile=…): the client must not keep, spread
  // or store any of it. Only for trying the client out; the hub's pages never do this.
  function storedDocumentKey() {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (/^sb-.*-auth-token$/.test(key)) {
        return key;
      }
    }
    return null;
  }

  function base64url(text) {
    return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }

  // A token that claims what the script wants and carries no valid signature.
  function forgedToken(token, claims) {
    const parts = String(token).split(".");
    let payload = {};
    try {
      payload = JSON.parse(atob(parts[1].replace(/-/g, "+").replace(/_/g, "/")));
    } catch (e) {
      // Not a token: the forged one claims only what is given.
    }
    const header = parts[0] || base64url('{"alg":"HS256","typ":"JWT"}');
    return [header, base64url(JSON.stringify(Object.assign(payload, claims))), "Zm9yZ2Vk"].join(".");
  }

  // Signs in as another demo user the way any script could (the mailbox is the development
  // hub's own), without touching this page's own client.
  async function foreignSession(config, email) {
    const headers = { apikey: config.anonKey, "Content-Type": "application/json" };
    await fetch(config.supabaseUrl + "/auth/v1/otp", {
      method: "POST",
      headers,
      body: JSON.stringify({ email, create_user: false }),
    });
    const mailbox = await fetch(config.supabaseUrl + "/__control/mailbox?email=" + encodeURIComponent(email));
    const { code } = await mailbox.json();
    const verified = await fetch(config.supabaseUrl + "/auth/v1/verify", {
      method: "POST",
      headers,
      body: JSON.stringify({ type: "email", email, token: code }),
    });
    return verified.json();
  }

  async function runHostileScenario(config, session) {
    const params = new URLSearchParams(location.search);
    const kind = params.get("hostile");
    if (!kind || !session) {
      return;
    }
    // Once a load: the client may reload a page it no longer trusts, and a page that tried
    // again on every reload would never let it settle.
    const navigation = performance.getEntriesByType("navigation")[0];
    if (navigation && navigation.type === "reload") {
      report({ event: "hostile", kind, done: false, skipped: "reload" });
      return;
    }
    const key = storedDocumentKey();
    const farFuture = Math.floor(Date.now() / 1000) + 10 * 365 * 86400;
    try {
      if (kind === "forge" && key) {
        // The held user's own document, made to last for years with an unsigned token.
        const forged = Object.assign({}, session, {
          access_token: forgedToken(session.access_token, { exp: farFuture }),
          expires_at: farFuture,
          refresh_token: "forged-refresh-token",
        });
        localStorage.setItem(key, JSON.stringify(forged));
      } else if (kind === "foreign") {
        // Another user's valid tokens, handed to the client as if this page had renewed.
        const other = await foreignSession(config, params.get("as") || "admin@veltan.test");
        post({ type: "session", access_token: other.access_token, refresh_token: other.refresh_token });
      } else if (kind === "mixed" && key) {
        // The held user's document carrying another account's refresh token.
        const other = await foreignSession(config, params.get("as") || "admin@veltan.test");
        const mixed = Object.assign({}, session, { refresh_token: other.refresh_token, expires_at: farFuture });
        localStorage.setItem(key, JSON.stringify(mixed));
      } else {
        report({ event: "hostile", kind, done: false });
        return;
      }
      report({ event: "hostile", kind, done: true });
    } catch (e) {
      report({ event: "hostile", kind, done: false, error: e.message });
    }
  }

  // ---------------------------------------------------------------------------------------
  // Wiring of the controls.
  function wireControls(config, client) {
    const status = (text) => ($("session-status").textContent = text);

    $("btn-unread-plus").addEventListener("click", () => setUnread(unread + 1));
    $("btn-unread-clear").addEventListener("click", () => setUnread(0));
    $("btn-notify").addEventListener("click", () => raiseNotification("Zakázka Z-2024-118 čeká na schválení."));

    $("btn-refresh").addEventListener("click", async () => {
      if (!client) {
        status("Relaci nelze obnovit: chybí klient.");
        report({ event: "refresh", ok: false, error: "no client" });
        return;
      }
      status("Obnovuji relaci…");
      const { data, error } = await client.auth.refreshSession();
      if (error || !data.session) {
        const reason = error ? error.message : "žádná relace";
        status("Relaci se nepodařilo obnovit: " + reason);
        report({ event: "refresh", ok: false, error: reason });
        return;
      }
      handOverTokens(data.session);
      showUser(data.session);
      status("Relace obnovena.");
      report({ event: "refresh", ok: true });
    });

    $("btn-signout").addEventListener("click", async () => {
      const inClient = Boolean(bridge());
      post({ type: "signOut" });
      if (inClient) {
        status("Aplikace byla požádána o odhlášení.");
      } else if (client) {
        // Outside the desktop client nobody else ends the session.
        await client.auth.signOut();
        showUser(null);
        status("Odhlášeno.");
      } else {
        status("Odhlásit nelze: chybí klient.");
      }
    });

    const dialogResult = (text) => ($("dialog-result").textContent = text);
    $("btn-alert").addEventListener("click", () => {
      window.alert("Toto je upozornění z hubu.");
      dialogResult("Upozornění zavřeno.");
      report({ event: "dialog", kind: "alert" });
    });
    $("btn-confirm").addEventListener("click", () => {
      const answer = window.confirm("Opravdu chcete pokračovat?");
      dialogResult("Potvrzení: " + (answer ? "ano" : "ne"));
      report({ event: "dialog", kind: "confirm", answer });
    });
    $("btn-prompt").addEventListener("click", () => {
      const answer = window.prompt("Zadejte název úkolu:", "Nový úkol");
      dialogResult(answer === null ? "Dotaz zrušen." : "Zadáno: „" + answer + "“");
      report({ event: "dialog", kind: "prompt", answer });
    });

    for (const id of ["upload-single", "upload-multi"]) {
      const input = $(id);
      input.addEventListener("change", () => {
        const files = Array.from(input.files || [], (f) => f.name);
        $("upload-result").textContent = files.length ? "Vybráno: " + files.join(", ") : "Nic nevybráno.";
        report({ event: "upload", input: id, files });
      });
      input.addEventListener("cancel", () => {
        $("upload-result").textContent = "Výběr zrušen.";
        report({ event: "upload", input: id, files: [], cancelled: true });
      });
    }

    const openWindow = (url) => {
      const opened = window.open(url);
      report({ event: "windowOpen", url, opened: opened !== null });
    };
    $("btn-window-open").addEventListener("click", () => openWindow("/napoveda"));
    $("btn-window-open-data").addEventListener("click", () =>
      openWindow("data:text/plain;charset=utf-8," + encodeURIComponent("Dokument z data: adresy"))
    );
    $("btn-open-blob").addEventListener("click", () => {
      const html = '<!DOCTYPE html><meta charset="utf-8"><title>Blob</title><p>Dokument z blob: adresy.</p>';
      report({ event: "blob" });
      location.href = URL.createObjectURL(new Blob([html], { type: "text/html" }));
    });

    if (config && config.foreign) {
      $("link-foreign").href = config.foreign + "/";
      $("frame-foreign").src = config.foreign + "/frame.html";
    } else {
      // Started with --no-frames: a page without any frame, as a real hub's pages are.
      $("frame-foreign").remove();
    }
    // The hub's own host name with another port: the backend's port, which serves the mailbox.
    const other = new URL(location.href);
    let port = "";
    try {
      port = new URL(config.supabaseUrl).port;
    } catch (e) {
      // No backend address: fall back to the next port.
    }
    if (!port || port === location.port) {
      port = String((Number(location.port) || 80) + 1);
    }
    other.port = port;
    other.pathname = "/mailbox";
    other.search = "";
    other.hash = "";
    $("link-other-port").href = other.href;
  }

  // ---------------------------------------------------------------------------------------
  // Start.
  async function start() {
    const config = window.DEVHUB;
    const app = window.__VELTAN_APP__;
    const page = route(location.pathname);

    document.title = page.title + " – VELTAN Hub (vývoj)";
    $("section-title").textContent = page.title;
    $("host-info").textContent = app ? "V aplikaci VELTAN Hub " + app.version : "V prohlížeči";
    $("bridge-state").textContent = bridge()
      ? "Most do aplikace je k dispozici."
      : "Most do aplikace chybí: stránka neběží v aplikaci.";
    renderContent(page);
    if (!app) {
      renderNav();
    }

    const { client, error } = createClient(config);
    // Registered at once so that a refresh made while the client starts up is seen too.
    if (client) {
      client.auth.onAuthStateChange((event, session) => {
        if (event === "TOKEN_REFRESHED") {
          handOverTokens(session);
          showUser(session);
          report({ event: "auth", authEvent: event });
        } else if (event === "SIGNED_OUT") {
          showUser(null);
          report({ event: "auth", authEvent: event });
        }
      });
    }
    wireControls(config, client);

    post({ type: "projects", items: kProjects.map((p) => ({ id: p.id, name: p.name, color: p.color })) });
    setUnread(unread);

    let session = null;
    let problem = error;
    if (client) {
      const result = await client.auth.getSession();
      session = result.data ? result.data.session : null;
      if (result.error) {
        problem = result.error.message;
      }
    }
    showUser(session);
    if (problem) {
      $("session-status").textContent = problem;
    }
    const loaded = {
      event: "loaded",
      signedIn: Boolean(session),
      userId: session && session.user ? session.user.id : null,
      email: session && session.user ? session.user.email : null,
      bridge: Boolean(bridge()),
      appVersion: app ? String(app.version) : null,
    };
    if (problem) {
      loaded.error = problem;
    }
    report(loaded);

    report({ event: "viewport", width: window.innerWidth });
    window.addEventListener("pageshow", (e) => report({ event: "pageshow", persisted: e.persisted }));
    window.addEventListener("resize", () => report({ event: "viewport", width: window.innerWidth }));
    document.addEventListener("visibilitychange", () =>
      report({ event: "visibility", state: document.visibilityState })
    );
    const notify = new URLSearchParams(location.search).get("notify");
    if (notify) {
      raiseNotification(notify);
    }
    startPeriodicReads(config, client);
    runHostileScenario(config, session);
  }

  start();
})();
