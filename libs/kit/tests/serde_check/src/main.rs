// Reads docking payloads and workspaces with serde_json and the serde derive
// macros, and prints, for each line of a corpus ("kind<TAB>json"), "ok" or
// "error: <message>". The C++ readers must print the same lines.

use serde::de::{self, Deserializer, IgnoredAny, MapAccess, Visitor};
use serde::Deserialize;
use serde_json::Value;
use std::collections::HashSet;
use std::fmt;
use std::io::{self, BufRead, Write};

#[allow(non_camel_case_types, dead_code)]
#[derive(Deserialize, Debug, Clone, Copy, PartialEq)]
enum Panel {
    canvas,
    tracks,
    clips,
    midi,
    memory,
    history,
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
enum SplitAxis {
    Horizontal,
    Vertical,
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
enum SplitSize {
    Ratio(f32),
    FixedFirst(f32),
    FixedSecond(f32),
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
enum Zone {
    Center,
    Left,
    Right,
    Top,
    Bottom,
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
enum Side {
    Start,
    End,
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
enum Placement {
    Tab { before: Option<Panel> },
    Split(Zone),
    SplitSized { zone: Zone, size: SplitSize, outer: SplitSize },
    Group { below: bool, #[serde(default)] height: Option<f32> },
    Column { after: bool },
    Edge(Zone),
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
struct Group {
    panels: Vec<Panel>,
    active: u64,
    #[serde(default)]
    minimized: bool,
    #[serde(default)]
    height: Option<f32>,
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
struct Column {
    groups: Vec<Group>,
    width: f32,
    #[serde(default)]
    iconic: bool,
    #[serde(default)]
    iconic_width: Option<f32>,
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
struct ColumnLocation {
    side: Side,
    width: f32,
    iconic: bool,
    iconic_width: Option<f32>,
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
struct GroupLocation {
    minimized: bool,
    height: Option<f32>,
    column: Option<ColumnLocation>,
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
struct StackEntry {
    panel: Panel,
    open: bool,
    height: Option<f32>,
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
enum Node {
    Split { axis: SplitAxis, size: SplitSize, first: Box<Node>, second: Box<Node> },
    Tabs { panels: Vec<Panel>, active: u64 },
    Stack { entries: Vec<StackEntry> },
    Dock { side: Side, columns: Vec<Column> },
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
struct Monitor {
    name: Option<String>,
    rect: [f32; 4],
    scale: f32,
}

// The form a floating window is read in; turned into a window below.
#[allow(dead_code)]
#[derive(Deserialize, Debug)]
struct Repr {
    #[serde(default)]
    id: Option<u64>,
    root: Option<Node>,
    groups: Option<Vec<Group>>,
    panels: Option<Vec<Panel>>,
    #[serde(default)]
    active: u64,
    rect: [f32; 4],
    #[serde(default)]
    native: Option<[f32; 4]>,
    #[serde(default)]
    monitor: Option<Monitor>,
    #[serde(default)]
    monitor_size: Option<[f32; 2]>,
    #[serde(default)]
    minimized: bool,
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
#[serde(try_from = "Repr")]
struct Floating {
    id: u64,
    root: Node,
}

struct ReprError(String);
impl fmt::Display for ReprError {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str(&self.0)
    }
}

static mut NEXT_ID: u64 = 1 << 40;
fn fresh_id() -> u64 {
    unsafe {
        NEXT_ID += 1;
        NEXT_ID
    }
}

impl TryFrom<Repr> for Floating {
    type Error = ReprError;
    fn try_from(repr: Repr) -> Result<Self, ReprError> {
        let root = match (repr.root, repr.groups, repr.panels) {
            (Some(_), Some(_), _) | (Some(_), _, Some(_)) => {
                return Err(ReprError(<de::value::Error as de::Error>::duplicate_field("root").to_string()))
            }
            (Some(root), None, None) => root,
            (None, None, Some(panels)) => Node::Tabs { panels, active: repr.active },
            (None, None, None) => return Err(ReprError(<de::value::Error as de::Error>::missing_field("root").to_string())),
            (None, Some(_), Some(_)) => {
                return Err(ReprError(<de::value::Error as de::Error>::duplicate_field("root").to_string()))
            }
            (None, Some(groups), None) => {
                if groups.is_empty() {
                    return Err(ReprError(
                        <de::value::Error as de::Error>::invalid_length(0, &"at least one group").to_string(),
                    ));
                }
                Node::Stack { entries: Vec::new() }
            }
        };
        Ok(Floating { id: repr.id.unwrap_or_else(fresh_id), root })
    }
}

fn unique_ids<'de, D: Deserializer<'de>>(deserializer: D) -> Result<Vec<Floating>, D::Error> {
    let mut windows = Vec::<Floating>::deserialize(deserializer)?;
    let mut seen = HashSet::new();
    for window in &mut windows {
        while !seen.insert(window.id) {
            window.id = fresh_id();
        }
    }
    Ok(windows)
}

#[allow(dead_code)]
#[derive(Deserialize, Debug, Default)]
struct Layout {
    root: Option<Node>,
    #[serde(deserialize_with = "unique_ids")]
    floating: Vec<Floating>,
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
struct Location {
    floating: Option<[f32; 4]>,
    anchor: Option<Panel>,
    placement: Placement,
    size: Option<SplitSize>,
    stack: Option<(bool, Option<f32>)>,
    #[serde(default)]
    sibling: Vec<Panel>,
    #[serde(default)]
    group: Option<GroupLocation>,
}

fn version_one() -> u32 {
    1
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
struct Workspace {
    #[serde(default = "version_one")]
    version: u32,
    #[serde(default)]
    layout: Layout,
    #[serde(default)]
    hidden: Vec<(Panel, Location)>,
    #[serde(default)]
    saved: Option<Layout>,
    #[serde(default)]
    locked: bool,
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
enum Target {
    At { anchor: Panel, placement: Placement },
    NewDock { side: Side },
    Float { rect: Option<[f32; 4]> },
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
enum Action {
    Move { panel: Panel, anchor: Panel, placement: Placement },
    Float { panel: Panel, rect: [f32; 4] },
    Close { panel: Panel },
    Activate { panel: Panel },
    Open { panel: Panel, anchor: Option<Panel> },
    OpenAt { panel: Panel, anchor: Panel, placement: Placement },
    MoveFloating { panel: Panel, rect: [f32; 4] },
    ResizeSplit { path: Vec<bool>, size: SplitSize },
    ResizeWindowSplit { panel: Panel, path: Vec<bool>, size: SplitSize },
    SetStackOpen { panel: Panel, open: bool },
    ResizeStack { panel: Panel, height: Option<f32> },
    MoveGroup { panel: Panel, to: Target },
    MoveColumn { panel: Panel, to: Target },
    MoveWindow { panel: Panel, to: Target },
    CloseGroup { panel: Panel },
    CloseWindow { panel: Panel },
    CloseOthers { panel: Panel },
    SetMinimized { panel: Panel, minimized: bool },
    SetIconic { panel: Panel, iconic: bool },
    ResizeColumn { panel: Panel, width: f32 },
    ResizeGroup { panel: Panel, height: Option<f32> },
    ResizeIconic { panel: Panel, width: Option<f32> },
    SetNative { panel: Panel, rect: Option<[f32; 4]> },
    SetMonitor { panel: Panel, monitor: Option<Monitor>, monitor_size: Option<[f32; 2]> },
    MovePanel { panel: Panel, to: Target },
}

// The thirteen spellings are declared one by one, so that a refusal lists
// them all.
#[allow(non_camel_case_types, dead_code)]
#[derive(Deserialize, Debug)]
enum ZoneName {
    tab,
    Center,
    center,
    Left,
    left,
    Right,
    right,
    Top,
    top,
    Bottom,
    bottom,
    above,
    below,
}

// A "before" that was not given stays None; a given one is Some(None) for
// null or Some(Some(panel)).
fn given<'de, D: Deserializer<'de>>(deserializer: D) -> Result<Option<Option<Panel>>, D::Error> {
    Ok(Some(Option::<Panel>::deserialize(deserializer)?))
}

// Present but possibly null: a missing key is an error.
fn present_f32<'de, D: Deserializer<'de>>(deserializer: D) -> Result<Option<f32>, D::Error> {
    Option::<f32>::deserialize(deserializer)
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
#[serde(tag = "operation")]
enum DockOperation {
    #[serde(rename = "open")]
    Open { panel: Panel },
    #[serde(rename = "close")]
    Close { panel: Panel },
    #[serde(rename = "activate")]
    Activate { panel: Panel },
    #[serde(rename = "float")]
    Float { panel: Panel, rect: [f32; 4] },
    #[serde(rename = "moveFloating")]
    MoveFloating { panel: Panel, rect: [f32; 4] },
    #[serde(rename = "move")]
    Move {
        panel: Panel,
        target: Panel,
        #[serde(default)]
        zone: Option<ZoneName>,
        #[serde(default)]
        before: Option<Panel>,
    },
    #[serde(rename = "setStackOpen")]
    SetStackOpen { panel: Panel, open: bool },
    #[serde(rename = "resizeStack")]
    ResizeStack {
        panel: Panel,
        #[serde(deserialize_with = "present_f32")]
        height: Option<f32>,
    },
    #[serde(rename = "resizeSplit")]
    ResizeSplit { path: Vec<bool>, size: SplitSize },
}

// The action form of "ui.dock": an object with "action"; no array shape.
#[allow(dead_code)]
#[derive(Debug)]
struct ActionForm {
    action: Action,
}

impl<'de> Deserialize<'de> for ActionForm {
    fn deserialize<D: Deserializer<'de>>(deserializer: D) -> Result<Self, D::Error> {
        struct FormVisitor;
        impl<'de> Visitor<'de> for FormVisitor {
            type Value = ActionForm;
            fn expecting(&self, f: &mut fmt::Formatter) -> fmt::Result {
                f.write_str("struct ActionForm")
            }
            fn visit_map<A: MapAccess<'de>>(self, mut map: A) -> Result<ActionForm, A::Error> {
                let mut action = None;
                while let Some(key) = map.next_key::<String>()? {
                    if key == "action" {
                        if action.is_some() {
                            return Err(de::Error::duplicate_field("action"));
                        }
                        action = Some(map.next_value::<Action>()?);
                    } else {
                        map.next_value::<IgnoredAny>()?;
                    }
                }
                match action {
                    Some(action) => Ok(ActionForm { action }),
                    None => Err(de::Error::missing_field("action")),
                }
            }
        }
        deserializer.deserialize_map(FormVisitor)
    }
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
#[serde(untagged)]
enum UiDock {
    Action(ActionForm),
    Operation(DockOperation),
}

#[allow(dead_code)]
#[derive(Deserialize, Debug)]
#[serde(tag = "command")]
enum DockCommand {
    #[serde(rename = "window.panel.layout")]
    Layout { action: Action },
    #[serde(rename = "window.panel.move")]
    Move {
        panel: Panel,
        anchor: Panel,
        #[serde(default)]
        zone: Option<ZoneName>,
        #[serde(default, deserialize_with = "given")]
        before: Option<Option<Panel>>,
        #[serde(default)]
        group: bool,
        #[serde(default)]
        placement: Option<Placement>,
    },
    #[serde(rename = "window.panel.float")]
    Float {
        panel: Panel,
        #[serde(default)]
        x: Option<f32>,
        #[serde(default)]
        y: Option<f32>,
        #[serde(default)]
        width: Option<f32>,
        #[serde(default)]
        height: Option<f32>,
        #[serde(default)]
        group: bool,
        #[serde(default)]
        column: bool,
    },
    #[serde(rename = "window.panel.dock")]
    Dock {
        panel: Panel,
        #[serde(default)]
        anchor: Option<Panel>,
        #[serde(default)]
        zone: Option<ZoneName>,
        #[serde(default, deserialize_with = "given")]
        before: Option<Option<Panel>>,
        #[serde(default)]
        group: bool,
        #[serde(default)]
        column: bool,
        #[serde(default)]
        side: Option<Side>,
    },
    #[serde(rename = "window.panel.activate")]
    Activate { panel: Panel },
    #[serde(rename = "window.panel.close")]
    Close { panel: Panel },
    #[serde(rename = "window.panel.closeGroup")]
    CloseGroup { panel: Panel },
    #[serde(rename = "window.panel.closeOthers")]
    CloseOthers { panel: Panel },
    #[serde(rename = "window.panel.minimize")]
    Minimize {
        panel: Panel,
        #[serde(default)]
        minimized: Option<bool>,
    },
    #[serde(rename = "window.panel.iconic")]
    Iconic {
        panel: Panel,
        #[serde(default)]
        iconic: Option<bool>,
    },
    #[serde(rename = "window.panel.window")]
    Window {
        panel: Panel,
        #[serde(default)]
        native: Option<bool>,
    },
    #[serde(rename = "window.workspace")]
    Workspace { name: String },
    #[serde(rename = "window.workspace.new")]
    NewWorkspace { name: String },
    #[serde(rename = "window.workspace.delete")]
    DeleteWorkspace { name: String },
    #[serde(rename = "ui.dock.reset")]
    UiDockReset,
    #[serde(rename = "window.workspace.reset")]
    ResetWorkspace,
    #[serde(rename = "window.workspace.lock")]
    Lock {
        #[serde(default)]
        locked: Option<bool>,
    },
    #[serde(rename = "ui.dock")]
    UiDock(UiDock),
}

fn judge<T: for<'de> Deserialize<'de>>(value: Value) -> String {
    match serde_json::from_value::<T>(value) {
        Ok(_) => "ok".to_string(),
        Err(error) => format!("error: {}", error),
    }
}

fn main() {
    let stdin = io::stdin();
    let stdout = io::stdout();
    let mut out = stdout.lock();
    for line in stdin.lock().lines() {
        let line = line.expect("corpus line");
        let mut parts = line.splitn(3, '\t');
        let kind = parts.next().unwrap_or("");
        let text = parts.next().unwrap_or("");
        let value: Value = match serde_json::from_str(text) {
            Ok(value) => value,
            Err(error) => {
                writeln!(out, "unparsable: {}", error).unwrap();
                continue;
            }
        };
        let verdict = match kind {
            "command" => judge::<DockCommand>(value),
            "operation" => judge::<DockOperation>(value),
            "workspace" => judge::<Workspace>(value),
            "layout" => judge::<Layout>(value),
            "action" => judge::<Action>(value),
            other => format!("unknown kind {}", other),
        };
        writeln!(out, "{}", verdict).unwrap();
    }
}
