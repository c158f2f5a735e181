import {
  availableModes,
  composeConversation,
  normalizeSegments,
  type ConversationMode,
  type ConversationSegment,
} from "./conversation";

const user = (content: string): ConversationSegment => ({ type: "user", content });
const cot = (content: string): ConversationSegment => ({ type: "cot", content });
const answer = (content: string): ConversationSegment => ({ type: "assistant", content });

const dialogue = [user("Q1"), cot("T1"), answer("A1"), user("Q2"), answer("A2")];

describe("normalizeSegments", () => {
  it.each<[string, unknown, ConversationSegment[]]>([
    ["an absent list", undefined, []],
    ["a null list", null, []],
    ["not a list", { type: "user" }, []],
    ["an empty list", [], []],
    [
      "known types kept, in order",
      [{ type: "cot", content: "t" }, { type: "user", content: "q" }, { type: "assistant", content: "a" }],
      [cot("t"), user("q"), answer("a")],
    ],
    [
      "any other type, or none, is an answer",
      [{ type: "answer", content: "x" }, { content: "y" }, { type: "User", content: "z" }, { type: 1, content: "w" }],
      [answer("x"), answer("y"), answer("z"), answer("w")],
    ],
    [
      "absent or null content becomes empty; other content stays as it is",
      [{ type: "user" }, { type: "assistant", content: null }, { type: "cot", content: "  spaced \n" }],
      [user(""), answer(""), cot("  spaced \n")],
    ],
    ["an element that is not an object is kept as an empty answer", [null, "text"], [answer(""), answer("")]],
  ])("%s", (_, raw, expected) => {
    expect(normalizeSegments(raw)).toEqual(expected);
  });
});

describe("availableModes", () => {
  it.each<[string, ConversationSegment[], ConversationMode[]]>([
    ["no segments", [], ["assistantOnly"]],
    ["answers only", [answer("a")], ["assistantOnly"]],
    ["questions", [user("q"), answer("a")], ["assistantOnly", "fullConversation"]],
    ["thinking without questions", [cot("t"), answer("a")], ["assistantOnly", "withCot"]],
    ["everything, in display order whatever the segment order", [cot("t"), user("q")], ["assistantOnly", "fullConversation", "withCot"]],
  ])("%s", (_, segments, expected) => {
    expect(availableModes(segments)).toEqual(expected);
  });
});

describe("composeConversation", () => {
  it.each<[string, ConversationSegment[], ConversationMode, string]>([
    [
      "the example, full conversation",
      dialogue,
      "fullConversation",
      ["### 我：", "", "Q1", "", "### DeepSeek：", "", "A1", "", "---", "", "### 我：", "", "Q2", "", "### DeepSeek：", "", "A2"].join("\n"),
    ],
    [
      "the example, with the chain of thought",
      dialogue,
      "withCot",
      ["### 我：", "", "Q1", "", "```thinking", "T1", "```", "", "### DeepSeek：", "", "A1", "", "---", "", "### 我：", "", "Q2", "", "### DeepSeek：", "", "A2"].join("\n"),
    ],
    ["the example, answers only", dialogue, "assistantOnly", "A1\n\n---\n\nA2"],
    ["no answers, answers only", [user("q"), cot("t")], "assistantOnly", ""],
    ["no segments", [], "fullConversation", ""],
    ["answers only keeps the white space at its ends", [answer("  A1\n"), answer("A2 ")], "assistantOnly", "  A1\n\n\n---\n\nA2 "],
    ["the dialogue is trimmed", [user("  Q\n"), answer("A  \n")], "fullConversation", "### 我：\n\n  Q\n\n\n### DeepSeek：\n\nA"],
    ["thinking without questions equals the answers", [cot("T"), answer("A1"), answer("A2")], "withCot", "A1\n\n---\n\nA2"],
    ["a conversation that begins with an answer: no heading for it", [answer("A0"), user("Q"), answer("A1")], "fullConversation", "A0\n\n---\n\n### 我：\n\nQ\n\n### DeepSeek：\n\nA1"],
    ["two answers in a row: the second heading follows directly", [user("Q"), answer("A1"), answer("A2")], "fullConversation", "### 我：\n\nQ\n\n### DeepSeek：\n\nA1### DeepSeek：\n\nA2"],
    ["full conversation leaves out thinking, with no separator", [user("Q"), cot("T"), cot("U"), answer("A")], "fullConversation", "### 我：\n\nQ\n\n### DeepSeek：\n\nA"],
    ["thinking before the first question", [cot("T"), user("Q"), answer("A")], "withCot", "```thinking\nT\n```\n\n### 我：\n\nQ\n\n### DeepSeek：\n\nA"],
    ["consecutive questions are separated", [user("Q1"), user("Q2")], "fullConversation", "### 我：\n\nQ1\n\n\n\n---\n\n### 我：\n\nQ2"],
  ])("%s", (_, segments, mode, expected) => {
    expect(composeConversation(segments, mode, "DeepSeek")).toBe(expected);
  });

  it("names the AI \"AI\" by default, with the full-width colon", () => {
    expect(composeConversation([user("Q"), answer("A")], "fullConversation")).toBe("### 我：\n\nQ\n\n### AI：\n\nA");
    expect("：".codePointAt(0)).toBe(0xff1a);
  });
});
