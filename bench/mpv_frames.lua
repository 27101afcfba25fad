-- Loaded into mpv by the benchmark: at the end of the file, says what mpv itself
-- counted of the video's frames (the last values it reported while playing, since
-- they are gone once the file has ended).
local counts = {}
for _, name in ipairs({"frame-drop-count", "decoder-frame-drop-count", "vo-delayed-frame-count"}) do
    mp.observe_property(name, "number", function(_, value)
        if value ~= nil then counts[name] = value end
    end)
end
mp.register_event("end-file", function()
    io.stderr:write(string.format("mpv-frames dropped=%d decoder_dropped=%d delayed=%d\n",
        counts["frame-drop-count"] or 0, counts["decoder-frame-drop-count"] or 0,
        counts["vo-delayed-frame-count"] or 0))
    io.stderr:flush()
end)
