#include "EditorHostFixture.h"

#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Core/String.h"
#include "Platform/X11/X11Platform.h"
#include "UI/Views/View.h"
#include "support/ProductTestApp.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace zel::test {

std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t window)
{
    std::vector<xcb_window_t> children;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return children;
    const xcb_window_t* list = xcb_query_tree_children(tree);
    children.assign(list, list + xcb_query_tree_children_length(tree));
    std::free(tree);
    return children;
}

std::vector<xcb_window_t> shownChildrenOf(xcb_connection_t* connection, xcb_window_t window)
{
    std::vector<xcb_window_t> shown;
    for (const xcb_window_t child : childrenOf(connection, window)) {
        xcb_get_window_attributes_reply_t* attributes
            = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, child), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            shown.push_back(child);
        std::free(attributes);
    }
    return shown;
}

xcb_rectangle_t frameOf(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_rectangle_t frame {};
    if (xcb_get_geometry_reply_t* geometry
        = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr)) {
        frame = { geometry->x, geometry->y, geometry->width, geometry->height };
        std::free(geometry);
    }
    return frame;
}

std::string placeText(const xcb_rectangle_t& r)
{
    return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + ","
           + std::to_string(r.y);
}

bool isManaged(CX11TestClient& client, xcb_window_t window)
{
    xcb_connection_t* conn = client.connection();
    const xcb_atom_t state = client.intern("WM_STATE");
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, state, state, 0, 2), nullptr);
    const bool managed = reply && xcb_get_property_value_length(reply) >= 4;
    std::free(reply);
    return managed;
}

CView* viewOf(IPlugView& view, const char* path)
{
    CObject* root = static_cast<CAudioWrapperVST3Editor&>(view).getUIRoot();
    auto* found = root ? dynamic_cast<CView*>(root->findObjectByPath(CString(path))) : nullptr;
    EXPECT_NE(found, nullptr) << path;
    return found;
}

std::pair<std::int16_t, std::int16_t> centreOf(IPlugView& view, const char* path)
{
    const CView* found = viewOf(view, path);
    if (!found)
        return { 0, 0 };
    const CLayoutRect& box = found->getLastTotal();
    return { std::int16_t(kHostWindowX + std::lround(box.x + box.width / 2)),
             std::int16_t(kHostWindowY + std::lround(box.y + box.height / 2)) };
}

ParamID parameterIdByTitle(IEditController& controller, std::u16string_view title)
{
    for (int32 i = 0; i < controller.getParameterCount(); ++i) {
        ParameterInfo info {};
        controller.getParameterInfo(i, info);
        if (std::u16string_view(reinterpret_cast<const char16_t*>(info.title)).substr(0, title.size()) == title)
            return info.id;
    }
    ADD_FAILURE() << "no parameter whose title starts so";
    return 0;
}

CXEmbedSocketStandIn::CXEmbedSocketStandIn(const char* display)
    : client(display), infoAtom(client.intern("_XEMBED_INFO")), xembedAtom(client.intern("_XEMBED")),
      takeFocusAtom(client.intern("WM_TAKE_FOCUS")),
      events(client.connection(), client.root(), [this](const xcb_generic_event_t& event) { handle(event); })
{
}

CXEmbedSocketStandIn::~CXEmbedSocketStandIn() = default;

void CXEmbedSocketStandIn::watch(xcb_window_t hostWindow)
{
    std::uint32_t events = 0;
    {
        std::lock_guard hold(mutex);
        clients[hostWindow] = XCB_NONE;
        events = hostEvents;
    }
    xcb_change_window_attributes(client.connection(), hostWindow, XCB_CW_EVENT_MASK, &events);
    // The server has it before any window of the editor's.
    client.sync();
}

std::vector<std::string> CXEmbedSocketStandIn::errors()
{
    events.catchUp("the embedder");
    std::lock_guard hold(mutex);
    return found;
}

CXEmbedSocketStandIn::CTraffic CXEmbedSocketStandIn::traffic()
{
    events.catchUp("the embedder");
    std::lock_guard hold(mutex);
    return counted;
}

void CXEmbedSocketStandIn::passKeysOn(const std::vector<std::uint32_t>& shortcuts)
{
    std::vector<xcb_keycode_t> keys;
    for (const std::uint32_t keysym : shortcuts)
        keys.push_back(client.keycodeOf(keysym));
    std::vector<xcb_window_t> hosts;
    std::uint32_t events = 0;
    {
        std::lock_guard hold(mutex);
        keysPassed = true;
        shortcutKeys = keys;
        hostEvents |= XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        events = hostEvents;
        for (const auto& watched : clients)
            hosts.push_back(watched.first);
    }
    for (const xcb_window_t host : hosts)
        xcb_change_window_attributes(client.connection(), host, XCB_CW_EVENT_MASK, &events);
    client.sync();
}

void CXEmbedSocketStandIn::focusOnEmbedding()
{
    std::lock_guard hold(mutex);
    focusOnEmbed = true;
}

xcb_window_t CXEmbedSocketStandIn::makeGtkHost(std::uint16_t width, std::uint16_t height, CGtkHostWays ways)
{
    xcb_connection_t* conn = client.connection();
    const xcb_window_t top = xcb_generate_id(conn);
    const xcb_window_t focus = xcb_generate_id(conn);
    const xcb_window_t socket = xcb_generate_id(conn);
    {
        std::lock_guard hold(mutex);
        gtkTopLevel = top;
        gtkFocusWindow = focus;
        gtkSocket = socket;
        gtkWays = ways;
    }
    // The host's own controls lie in a strip above the socket, where the top-level window takes
    // the presses.
    constexpr std::uint16_t kStrip = kGtkControlsHeight;
    const std::uint32_t keys[] = { XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE };
    const std::uint32_t keysAndPresses[] = { keys[0] | XCB_EVENT_MASK_BUTTON_PRESS };
    const std::uint32_t keysAndFocus[] = { keys[0] | XCB_EVENT_MASK_FOCUS_CHANGE };
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, top, client.root(), kHostWindowX, kHostWindowY, width,
                      std::uint16_t(height + kStrip), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, keysAndPresses);
    // A locally active window: the window manager focuses it and sends WM_TAKE_FOCUS.
    const xcb_atom_t protocols = client.intern("WM_PROTOCOLS");
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, top, protocols, XCB_ATOM_ATOM, 32, 1, &takeFocusAtom);
    const std::uint32_t hints[9] = { 1 /* InputHint */, 1 };
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, top, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // GTK's focus window: one pixel out of sight, which takes the keys.
    xcb_create_window(conn, 0, focus, top, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, keysAndFocus);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, socket, top, 0, kStrip, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    watch(socket);
    xcb_map_window(conn, focus);
    xcb_map_window(conn, socket);
    xcb_map_window(conn, top);
    client.sync();
    return socket;
}

bool CXEmbedSocketStandIn::answerTakeFocus()
{
    std::optional<xcb_timestamp_t> time;
    xcb_window_t focus = XCB_NONE;
    {
        std::lock_guard hold(mutex);
        time = std::exchange(takeFocusTime, std::nullopt);
        focus = gtkFocusWindow;
    }
    if (!time)
        return false;
    xcb_set_input_focus(client.connection(), XCB_INPUT_FOCUS_PARENT, focus, *time);
    client.sync();
    return true;
}

void CXEmbedSocketStandIn::handle(const xcb_generic_event_t& event)
{
    switch (event.response_type & 0x7F) {
    case XCB_CREATE_NOTIFY: {
        const auto& created = reinterpret_cast<const xcb_create_notify_event_t&>(event);
        takeClient(created.parent, created.window);
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        std::lock_guard hold(mutex);
        if (const auto host = clients.find(destroyed.event); host != clients.end() && host->second == destroyed.window)
            host->second = XCB_NONE;
        return;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: passOn(reinterpret_cast<const xcb_key_press_event_t&>(event)); return;
    case XCB_BUTTON_PRESS: pressOnControls(reinterpret_cast<const xcb_button_press_event_t&>(event)); return;
    case XCB_FOCUS_OUT: focusWindowLeft(reinterpret_cast<const xcb_focus_out_event_t&>(event)); return;
    case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        std::unique_lock hold(mutex);
        if (message.window == gtkTopLevel && message.data.data32[0] == takeFocusAtom) {
            takeFocusTime = message.data.data32[1];
        } else if (message.type == xembedAtom && message.data.data32[1] == kXEmbedRequestFocus) {
            ++counted.focusRequests;
            hold.unlock();
            requestFocus(message.window, message.data.data32[0]);
        }
        return;
    }
    default: return;
    }
}

void CXEmbedSocketStandIn::requestFocus(xcb_window_t hostWindow, xcb_timestamp_t time)
{
    xcb_window_t asking = XCB_NONE;
    bool keeps = false;
    {
        std::lock_guard hold(mutex);
        const auto host = clients.find(hostWindow);
        asking = host != clients.end() ? host->second : XCB_NONE;
        if (hostWindow == gtkSocket) {
            socketFocused = true;
            keeps = gtkWays.keepsTheKeyboard;
            if (keeps)
                keptSince = time;
        }
    }
    if (keeps) {
        xcb_set_input_focus(client.connection(), XCB_INPUT_FOCUS_PARENT, gtkFocusWindow, time);
        xcb_flush(client.connection());
    } else if (asking != XCB_NONE) {
        client.sendXEmbed(asking, kXEmbedFocusIn);
    }
}

void CXEmbedSocketStandIn::pressOnControls(const xcb_button_press_event_t& press)
{
    xcb_window_t told = XCB_NONE;
    {
        std::lock_guard hold(mutex);
        if (press.event != gtkTopLevel || !socketFocused)
            return;
        socketFocused = false;
        if (gtkWays.tellsFocusOut)
            told = clients[gtkSocket];
    }
    if (told != XCB_NONE)
        client.sendXEmbed(told, kXEmbedFocusOut, 0, 0, 0, press.time);
}

void CXEmbedSocketStandIn::focusWindowLeft(const xcb_focus_out_event_t& focus)
{
    constexpr int kMostTakenBack = 8;
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    {
        std::lock_guard hold(mutex);
        const bool grab = focus.mode == XCB_NOTIFY_MODE_GRAB || focus.mode == XCB_NOTIFY_MODE_UNGRAB;
        if (focus.event != gtkFocusWindow || grab || !keptSince || counted.keyboardTakenBack >= kMostTakenBack)
            return;
        ++counted.keyboardTakenBack;
        time = *keptSince;
    }
    xcb_set_input_focus(client.connection(), XCB_INPUT_FOCUS_PARENT, gtkFocusWindow, time);
    xcb_flush(client.connection());
}

void CXEmbedSocketStandIn::passOn(const xcb_key_press_event_t& key)
{
    xcb_window_t to = XCB_NONE;
    {
        std::lock_guard hold(mutex);
        const bool inGtkHost = key.event == gtkTopLevel || key.event == gtkFocusWindow || key.event == gtkSocket;
        const auto host = clients.find(inGtkHost ? gtkSocket : key.event);
        if (host == clients.end())
            return;
        ++counted.keysReceived;
        const bool shortcut = (key.response_type & 0x7F) == XCB_KEY_PRESS
            && std::find(shortcutKeys.begin(), shortcutKeys.end(), key.detail) != shortcutKeys.end();
        // Keys for the host's own controls stay there.
        if (!keysPassed || shortcut || host->second == XCB_NONE || (inGtkHost && !socketFocused))
            return;
        to = host->second;
        ++counted.keysPassedOn;
    }
    xcb_key_press_event_t copy = key;
    copy.response_type &= 0x7F;
    copy.event = to;
    copy.child = XCB_NONE;
    copy.event_x = copy.event_y = copy.root_x = copy.root_y = 0;
    xcb_send_event(client.connection(), 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&copy));
    xcb_flush(client.connection());
}

void CXEmbedSocketStandIn::takeClient(xcb_window_t hostWindow, xcb_window_t window)
{
    const auto note = [this](const char* format, xcb_window_t first, xcb_window_t second) {
        char text[128];
        std::snprintf(text, sizeof text, format, unsigned(first), unsigned(second));
        std::lock_guard hold(mutex);
        found.push_back(text);
    };
    xcb_window_t taken = XCB_NONE;
    bool focusToo = false;
    {
        std::lock_guard hold(mutex);
        const auto host = clients.find(hostWindow);
        if (host == clients.end())
            return;
        taken = host->second;
        focusToo = focusOnEmbed;
    }
    if (taken != XCB_NONE) {
        note("a second window 0x%x in the host's window beside its client 0x%x", window, taken);
        return;
    }
    xcb_connection_t* conn = client.connection();
    xcb_generic_error_t* gone = nullptr;
    xcb_get_property_reply_t* info
        = xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, infoAtom, infoAtom, 0, 2), &gone);
    if (gone || !info) {
        // Destroyed before it was looked at, or no answer at all, the server gone meanwhile (a
        // test that ends it while this thread has yet to look): no client to take.
        std::free(gone);
        std::free(info);
        return;
    }
    const bool hasInfo = info->type == infoAtom && xcb_get_property_value_length(info) >= 8;
    const std::uint32_t version = hasInfo ? static_cast<const std::uint32_t*>(xcb_get_property_value(info))[0] : 0;
    std::free(info);
    if (!hasInfo) {
        note("the window 0x%x in the host's window 0x%x has no _XEMBED_INFO", window, hostWindow);
        return;
    }
    {
        std::lock_guard hold(mutex);
        clients[hostWindow] = window;
    }
    client.sendXEmbed(window, kXEmbedEmbeddedNotify, 0, hostWindow, std::min(version, 0u));
    if (focusToo)
        client.sendXEmbed(window, kXEmbedFocusIn);
    if (xcb_get_geometry_reply_t* host = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, hostWindow), nullptr)) {
        const std::uint32_t size[] = { host->width, host->height };
        xcb_configure_window(conn, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        std::free(host);
    }
    xcb_map_window(conn, window);
    xcb_flush(conn);
}

CEditorHostTest::~CEditorHostTest()
{
    if (socket) {
        EXPECT_EQ(socket->errors(), std::vector<std::string> {});
    }
}

void CEditorHostTest::SetUp()
{
    if (!requireInstalled("Xvfb", "xvfb"))
        return;
    // A second screen, for a parent window the editor cannot live in.
    server = std::make_unique<CXvfbServer>(screenSize.c_str(), std::vector<std::string> { "-screen", "1", "320x200x24" });
    ASSERT_TRUE(server->started()) << server->why();
    setenv("DISPLAY", server->name(), 1);
    user = std::make_unique<CX11TestClient>(server->name());
    ASSERT_TRUE(user->connected());
    socket = std::make_unique<CXEmbedSocketStandIn>(server->name());
}

void CEditorHostTest::setDoubleClickTime(std::uint32_t milliseconds)
{
    xcb_connection_t* conn = user->connection();
    const xcb_window_t manager = xcb_generate_id(conn);
    xcb_create_window(conn, 0, manager, user->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::vector<std::uint8_t> settings = xsettingsBlob(false, { { "Net/DoubleClickTime", milliseconds } }, false);
    const xcb_atom_t property = user->intern("_XSETTINGS_SETTINGS");
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, manager, property, property, 8, std::uint32_t(settings.size()),
                        settings.data());
    xcb_set_selection_owner(conn, manager, user->intern("_XSETTINGS_S0"), XCB_CURRENT_TIME);
    user->sync();
}

void CEditorHostTest::startWindowManager()
{
    if (!requireInstalled("openbox", "openbox"))
        return;
    windowManager = std::make_unique<CTestWindowManager>(server->name());
    ASSERT_TRUE(windowManager->started()) << windowManager->why();
}

IEditController* CEditorHostTest::makeController(IComponentHandler& componentHandler)
{
    ensureProduct();
    FUnknown* unknown = CAudioWrapperVST3::createInstance(nullptr);
    IEditController* controller = nullptr;
    if (!unknown)
        return nullptr;
    unknown->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller));
    unknown->release();
    if (!controller || controller->initialize(nullptr) != kResultOk)
        return controller;
    controller->setComponentHandler(&componentHandler);
    return controller;
}

void CEditorHostTest::endController(IEditController* controller)
{
    controller->terminate();
    EXPECT_EQ(controller->release(), 0u);
}

CEditorHostTest::CLocalEditor::~CLocalEditor()
{
    if (view) {
        EXPECT_EQ(view->release(), 0u);
    }
    if (controller)
        endController(controller);
}

bool CEditorHostTest::makeLocalEditor(CLocalEditor& editor, IComponentHandler* componentHandler)
{
    editor.controller = makeController(componentHandler ? *componentHandler : handler);
    editor.view = editor.controller ? editor.controller->createView("editor") : nullptr;
    return editor.view && editor.view->setFrame(&editor.frame) == kResultOk;
}

void CEditorHostTest::removeEditor(IPlugView& view)
{
    const auto* display = dynamic_cast<const CX11Platform*>(&CPlatform::get());
    EXPECT_NE(display, nullptr) << "the editor runs on the X11 back end";
    if (display) {
        EXPECT_EQ(display->errorCount(), 0);
    }
    EXPECT_EQ(view.removed(), kResultOk);
}

xcb_window_t CEditorHostTest::parentFor(IPlugView& view, std::uint32_t eventMask)
{
    ViewRect size {};
    view.getSize(&size);
    const xcb_window_t window = user->createWindow(kHostWindowX, kHostWindowY, std::uint16_t(size.getWidth()),
                                                   std::uint16_t(size.getHeight()), eventMask);
    socket->watch(window);
    return window;
}

} // namespace zel::test
