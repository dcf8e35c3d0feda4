// The render kernel base's binding and state tracking, observed through the
// recording back end's simulated device.

#include "support/RecordingBackend.h"

#include "vandril/render/RenderKernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using recording::RecordingContext;
using recording::RecordingKernel;

// A key whose name hash is chosen by the test, so table order can be set.
// Only the hash matters for ordering; the name text is irrelevant.
template <typename Key>
Key keyNamed(const char* name, int32_t index = 0) {
    // The index defaults to 0, so a key made without one differs from another only by its name
    // hash.
    return Key(HashedString(name), index);
}

// Every test gets its own 800 by 600 recording context and a kernel on it, so counters and tables
// never carry over from one test to the next.
class RenderKernelTest : public ::testing::Test {
protected:
    // The context is declared before the kernel, so it is constructed first and the kernel's
    // pointer to it is valid when the kernel is built.
    RenderKernelTest() : context(GraphicsContextDesc{}, 800, 600), kernel(&context) {}

    // Only stage slots 0 and 4 are filled and the other stages keep their default sources; slot 1
    // is set directly in HullStageDrawsPatchLists.
    std::shared_ptr<Shader> makeShader(const char* vertexSource, const char* pixelSource = "") {
        ShaderSources sources;
        sources.stages[0] = HashedString(vertexSource);
        sources.stages[4] = HashedString(pixelSource);
        return kernel.createShader(ShaderDesc{}, sources);
    }
    // The buffer has no initial data and uses dynamic usage. Its vertex count is what a draw
    // without an explicit count takes the minimum over.
    std::shared_ptr<VertexBuffer> makeVertexBuffer(uint32_t vertices, uint32_t stride = 12) {
        return kernel.createVertexBuffer({nullptr, stride, vertices, BufferUsageDynamic});
    }
    std::shared_ptr<Sampler> makeSampler() { return kernel.createSampler({}); }
    // Tests that check bound blend, raster or depth-stencil states after beginFrame call this
    // first, so beginFrame has non-empty defaults to bind.
    void fillDefaultStates() {
        kernel.defaultRenderStates = kernel.createRenderStateSet({}, {}, {});
    }

    RecordingContext context;
    RecordingKernel kernel;
};

// This is the empty baseline that EndFrameEmptiesEverySlotAndKeepsTheDefaults checks endFrame
// against.
TEST_F(RenderKernelTest, StartsWithEverythingEmptyAndClean) {
    EXPECT_EQ(kernel.context, &context);
    EXPECT_FALSE(kernel.boundShader.value);
    EXPECT_FALSE(kernel.boundShader.dirty);
    EXPECT_TRUE(kernel.samplerBindings.empty());
    for (const auto& slot : kernel.vertexBufferSlots) {
        EXPECT_FALSE(slot.value);
        EXPECT_FALSE(slot.dirty);
    }
    EXPECT_EQ(kernel.viewport.value, PixelRect{});
    EXPECT_FALSE(kernel.viewport.dirty);
    EXPECT_FALSE(kernel.texturesDirty);
}

// Unlike setScissor, setSampler marks the entry dirty even when the same sampler is already
// stored. Rebinding it also updates that entry rather than adding a second one.
TEST_F(RenderKernelTest, SameSamplerBoundTwiceLeavesOneDirtyEntry) {
    auto sampler = makeSampler();
    const auto key = keyNamed<Shader::SamplerKey>("gSampler");
    kernel.setSampler(key, sampler);
    // Cleaning by hand stands for a draw having applied the entry, so the next assertion shows
    // that the second set raises the flag again.
    kernel.samplerBindings[0].binding.clean();
    kernel.setSampler(key, sampler);
    ASSERT_EQ(kernel.samplerBindings.size(), 1u);
    EXPECT_TRUE(kernel.samplerBindings[0].binding.dirty);
    EXPECT_EQ(kernel.samplerBindings[0].binding.value, sampler);
}

// Stages may declare buffers of one name with members of their own: the
// program lists them as separate buffers, each bound under its own key.
TEST_F(RenderKernelTest, ConstantBuffersOfOneNameAtTwoPositionsKeepTwoEntries) {
    // The buffers' own names and positions differ from the keys'. Only the key passed to
    // setConstantBuffer decides which table entry is used.
    const std::shared_ptr<ConstantBuffer> first = kernel.createConstantBuffer({"First", {}, 16, 0});
    const std::shared_ptr<ConstantBuffer> second = kernel.createConstantBuffer({"Second", {}, 16, 1});
    kernel.setConstantBuffer(keyNamed<Shader::ConstantBufferKey>("PerObject", 0), first);
    kernel.setConstantBuffer(keyNamed<Shader::ConstantBufferKey>("PerObject", 1), second);
    // Rebinding index 0 replaces that entry in place. The table stays at two entries, ordered 0
    // then 1.
    kernel.setConstantBuffer(keyNamed<Shader::ConstantBufferKey>("PerObject", 0), first);
    ASSERT_EQ(kernel.constantBufferBindings.size(), 2u);
    EXPECT_EQ(kernel.constantBufferBindings[0].key.index, 0);
    EXPECT_EQ(kernel.constantBufferBindings[0].binding.value, first);
    EXPECT_EQ(kernel.constantBufferBindings[1].key.index, 1);
    EXPECT_EQ(kernel.constantBufferBindings[1].binding.value, second);
}

// For samplers an existing entry with the same name hash matches whatever the index is. The value
// is replaced, but the key stays the one first inserted, so its index remains 1 and not 7.
TEST_F(RenderKernelTest, KeysOfOneNameHashShareAnEntryAndTheFirstKeyStays) {
    kernel.setSampler(keyNamed<Shader::SamplerKey>("gSampler", 1), makeSampler());
    auto second = makeSampler();
    kernel.setSampler(keyNamed<Shader::SamplerKey>("gSampler", 7), second);
    ASSERT_EQ(kernel.samplerBindings.size(), 1u);
    EXPECT_EQ(kernel.samplerBindings[0].key.index, 1);
    EXPECT_EQ(kernel.samplerBindings[0].binding.value, second);
}

// A bare table with uint64_t keys, where each key is its own hash, so the test sets the ordering
// directly.
TEST_F(RenderKernelTest, TablesAreOrderedByHashAndInsertionMarksMovedEntriesDirty) {
    BindingTable<uint64_t, ConstantBuffer> table;
    // Inserting 30 and then 10 already leaves the table as [10, 30].
    table.bind(30, nullptr);
    table.bind(10, nullptr);
    for (auto& entry : table) {
        // Clearing every flag means that only entries touched by the next insertion show up as
        // dirty.
        entry.binding.clean();
    }
    // 20 lands at position 1 and pushes 30 from position 1 to 2. Entries at or after the insertion
    // point are marked dirty, and 10 before it is not.
    table.bind(20, nullptr);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].key, 10u);
    EXPECT_EQ(table[1].key, 20u);
    EXPECT_EQ(table[2].key, 30u);
    EXPECT_FALSE(table[0].binding.dirty); // before the insertion point: untouched
    EXPECT_TRUE(table[1].binding.dirty);  // new
    EXPECT_TRUE(table[2].binding.dirty);  // moved up
}

// The order comes from the name hash and not from the text. EXPECT_LT is strict, so these five
// names must also hash to distinct values.
TEST_F(RenderKernelTest, SamplerKeysSortByUnsignedNameHash) {
    const char* names[] = {"gA", "gB", "gC", "gD", "gE"};
    for (const char* name : names) {
        kernel.setSampler(keyNamed<Shader::SamplerKey>(name), makeSampler());
    }
    ASSERT_EQ(kernel.samplerBindings.size(), 5u);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_LT(kernel.samplerBindings[i - 1].key.name.hash(), kernel.samplerBindings[i].key.name.hash());
    }
}

// Each name-hash insertion past the capacity doubles it: the 1st, 2nd, 3rd and 5th inserts grow it
// to 1, 2, 4 and 8.
TEST_F(RenderKernelTest, TablesGrowByDoublingAndKeepCapacityWhenEmptied) {
    for (uint64_t hash = 1; hash <= 5; ++hash) {
        // A bare uint64_t goes to the name-hash table namedConstantBuffers, not to the keyed
        // constantBufferBindings.
        kernel.setConstantBuffer(hash, nullptr);
    }
    EXPECT_EQ(kernel.namedConstantBuffers.capacity(), 8u); // 1, 2, 4, 8
    // endFrame empties the table but keeps its storage, so the capacity is still 8 afterwards.
    kernel.endFrame();
    EXPECT_TRUE(kernel.namedConstantBuffers.empty());
    EXPECT_EQ(kernel.namedConstantBuffers.capacity(), 8u);
}

// setShader clears the sampler, texture and keyed constant-buffer tables even when the same source
// is bound again. The name-hash table survives until endFrame.
TEST_F(RenderKernelTest, SetShaderEmptiesTheKeyedTables) {
    kernel.setShader(makeShader("sampler gS"));
    kernel.setSampler(keyNamed<Shader::SamplerKey>("gS"), makeSampler());
    kernel.setTexture(keyNamed<Shader::TextureKey>("gT"), nullptr);
    kernel.setConstantBuffer(keyNamed<Shader::ConstantBufferKey>("cb"), nullptr);
    kernel.setConstantBuffer(HashedString("Frame").hash(), nullptr);
    kernel.setShader(makeShader("sampler gS"));
    EXPECT_TRUE(kernel.samplerBindings.empty());
    EXPECT_TRUE(kernel.textureBindings.empty());
    EXPECT_TRUE(kernel.constantBufferBindings.empty());
    EXPECT_EQ(kernel.namedConstantBuffers.size(), 1u); // lasts the frame
}

// setShader marks the binding dirty even for the same pointer. clearShader marks it dirty only
// when a shader was held.
TEST_F(RenderKernelTest, SetShaderIsDirtyAlsoForTheSameShader) {
    auto shader = makeShader("x");
    kernel.setShader(shader);
    kernel.boundShader.clean();
    kernel.setShader(shader);
    EXPECT_TRUE(kernel.boundShader.dirty);
    kernel.boundShader.clean();
    kernel.clearShader();
    EXPECT_TRUE(kernel.boundShader.dirty);
    EXPECT_FALSE(kernel.boundShader.value);
    kernel.boundShader.clean();
    kernel.clearShader(); // nothing held: stays clean
    EXPECT_FALSE(kernel.boundShader.dirty);
}

TEST_F(RenderKernelTest, BeginFrameAfterResizeSetsWindowViewportAndScissor) {
    WindowResizeEvent resize;
    resize.newPixelWidth = 800;
    resize.newPixelHeight = 600;
    // The width is overwritten before the resize, so the test shows that handleWindowResize stores
    // the new size, which beginFrame then uses for both rectangles.
    context.pixelWidth = 10;
    context.handleWindowResize(resize);
    fillDefaultStates();
    kernel.beginFrame();
    const PixelRect window{0, 0, 600, 800};
    EXPECT_EQ(kernel.viewport.value, window);
    EXPECT_EQ(kernel.scissor.value, window);
    EXPECT_TRUE(kernel.viewport.dirty);
    EXPECT_TRUE(kernel.scissor.dirty);
    // beginFrame binds the default render states and marks them dirty. The recording kernel's
    // onBeginFrame pushes them to the simulated device at once, as checked below.
    EXPECT_EQ(kernel.boundBlendState.value, kernel.defaultRenderStates.blendState);
    EXPECT_TRUE(kernel.boundRasterState.dirty);
    // onBeginFrame applied the pending state.
    EXPECT_EQ(kernel.device.viewport, viewportExtent(window));
    EXPECT_EQ(kernel.device.rasterState, kernel.defaultRenderStates.rasterState);
    kernel.endFrame();
    // endFrame resets viewport and scissor to empty rectangles. The window rectangle set by
    // beginFrame therefore always differs from the stored one, which raises the flags again.
    kernel.beginFrame(); // endFrame zeroed both, so every frame starts dirty
    EXPECT_TRUE(kernel.viewport.dirty);
    EXPECT_TRUE(kernel.scissor.dirty);
}

// setScissor compares with the stored rectangle and raises the flag only on a change. A difference
// in one field, 4 versus 5, is enough.
TEST_F(RenderKernelTest, ScissorEqualToTheStoredOneLeavesTheFlag) {
    const PixelRect rect{1, 2, 3, 4};
    kernel.setScissor(rect);
    EXPECT_TRUE(kernel.scissor.dirty);
    kernel.scissor.clean();
    kernel.setScissor(rect);
    EXPECT_FALSE(kernel.scissor.dirty);
    kernel.setScissor({1, 2, 3, 5});
    EXPECT_TRUE(kernel.scissor.dirty);
}

// createRenderStateSet creates three state objects, so created reads 3. A set without a viewport
// leaves the kernel's rectangles as they were, so the scissor set earlier survives
// setRenderStates.
TEST_F(RenderKernelTest, RenderStateSetStoresOnlyTheRectanglesItHolds) {
    RenderStateSet set = kernel.createRenderStateSet({}, {}, {});
    EXPECT_EQ(kernel.created.load(), 3);
    EXPECT_FALSE(set.viewport);
    kernel.setScissor({1, 1, 1, 1});
    kernel.setRenderStates(set);
    EXPECT_EQ(kernel.scissor.value, (PixelRect{1, 1, 1, 1}));
    EXPECT_EQ(kernel.boundDepthStencilState.value, set.depthStencilState);
    set.viewport = PixelRect{0, 0, 5, 5};
    kernel.setRenderStates(set);
    EXPECT_EQ(kernel.viewport.value, (PixelRect{0, 0, 5, 5}));
}

// A frame that binds a shader, a texture, a name-hash constant buffer, two vertex buffers and a
// scissor ends in the same empty state a new kernel starts with. Only the default render states
// are kept, for the next beginFrame.
TEST_F(RenderKernelTest, EndFrameEmptiesEverySlotAndKeepsTheDefaults) {
    fillDefaultStates();
    kernel.beginFrame();
    auto shader = makeShader("texture gT 2d");
    auto buffers = std::vector<std::shared_ptr<VertexBuffer>>{makeVertexBuffer(3), makeVertexBuffer(3)};
    kernel.setShader(shader);
    kernel.setTexture(shader->findTexture("gT"), nullptr);
    kernel.setConstantBuffer(1, nullptr);
    // Two buffers fill vertex slots 0 and 1. The setShader after the draw makes the shader dirty
    // again, so endFrame has to clear both value and flag.
    kernel.draw({nullptr, buffers, 1, 0, {}});
    kernel.setShader(shader);
    kernel.setScissor({0, 0, 10, 10});
    ASSERT_TRUE(kernel.vertexBufferSlots[1].value);
    kernel.endFrame();
    for (const auto& slot : kernel.vertexBufferSlots) {
        EXPECT_FALSE(slot.value);
        EXPECT_FALSE(slot.dirty);
    }
    EXPECT_FALSE(kernel.boundShader.value || kernel.boundShader.dirty);
    EXPECT_FALSE(kernel.boundBlendState.value || kernel.boundBlendState.dirty);
    EXPECT_FALSE(kernel.boundRasterState.value || kernel.boundRasterState.dirty);
    EXPECT_FALSE(kernel.boundDepthStencilState.value || kernel.boundDepthStencilState.dirty);
    EXPECT_TRUE(kernel.textureBindings.empty());
    EXPECT_TRUE(kernel.namedConstantBuffers.empty());
    EXPECT_EQ(kernel.viewport.value, PixelRect{});
    EXPECT_FALSE(kernel.viewport.dirty || kernel.scissor.dirty || kernel.texturesDirty);
    EXPECT_TRUE(kernel.defaultRenderStates.blendState);
    EXPECT_TRUE(kernel.defaultRenderStates.depthStencilState);
    EXPECT_TRUE(kernel.defaultRenderStates.rasterState);
    EXPECT_EQ(kernel.endFrames, 1);
}

// A shader that fails to compile causes the draw to be skipped and counted in skippedDraws. The
// shader and every keyed table are dropped.
TEST_F(RenderKernelTest, DrawWithInvalidShaderDrawsNothingAndDropsTheBindings) {
    auto broken = makeShader("error syntax");
    ASSERT_FALSE(broken->isValid());
    kernel.setShader(broken);
    kernel.setSampler(keyNamed<Shader::SamplerKey>("gS"), makeSampler());
    kernel.setTexture(keyNamed<Shader::TextureKey>("gT"), nullptr);
    kernel.setConstantBuffer(keyNamed<Shader::ConstantBufferKey>("cb"), nullptr);
    auto buffers = std::vector<std::shared_ptr<VertexBuffer>>{makeVertexBuffer(3)};
    kernel.draw({nullptr, buffers, 1, 0, {}});
    EXPECT_EQ(kernel.drawCount, 0);
    EXPECT_EQ(kernel.skippedDraws, 1);
    EXPECT_FALSE(kernel.boundShader.value);
    EXPECT_TRUE(kernel.textureBindings.empty());
    EXPECT_TRUE(kernel.samplerBindings.empty());
    EXPECT_TRUE(kernel.constantBufferBindings.empty());
    // The skip happens before any vertex buffer is put into a slot.
    EXPECT_FALSE(kernel.vertexBufferSlots[0].value); // inputs never bound

    // The shader was dropped by the previous draw, so this draw finds none and is skipped as well.
    kernel.draw({nullptr, buffers, 1, 0, {}}); // no shader at all
    EXPECT_EQ(kernel.skippedDraws, 2);
}

// With every source empty, the shader is invalid even though no errors were counted. Validity
// therefore does not follow from errorCount being 0.
TEST_F(RenderKernelTest, ShaderWithAllSourcesEmptyIsInvalidAndDrawsNothing) {
    auto empty = kernel.createShader(ShaderDesc{}, ShaderSources{});
    EXPECT_FALSE(empty->isValid());
    EXPECT_EQ(empty->errorCount, 0);
    kernel.setShader(empty);
    // The last field gives an explicit vertex count for a draw without vertex buffers. {} in other
    // tests instead derives the count from the buffers.
    kernel.draw({nullptr, {}, 1, 0, 3u});
    EXPECT_EQ(kernel.drawCount, 0);
}

// The Frame buffer is bound by name hash before setShader, which clears only the keyed tables, and
// the shader resolves it at draw time. Object and the sampler are bound by shader keys and are
// used up by the draw.
TEST_F(RenderKernelTest, DrawConsumesKeyedBindingsAndKeepsFrameBindings) {
    fillDefaultStates();
    kernel.beginFrame();
    auto shader = makeShader("sampler gS\ncbuffer Frame 64\ncbuffer Object 16\ntexture gT 2d");
    auto frame = kernel.createConstantBuffer({"Frame2D", {}, 64, 0});
    auto object = kernel.createConstantBuffer({"Object", {}, 16, 0});
    auto sampler = makeSampler();
    kernel.setConstantBuffer(HashedString("Frame").hash(), std::shared_ptr<ConstantBuffer>(std::move(frame)));
    kernel.setShader(shader);
    kernel.setSampler(shader->findSampler(HashedString("gS").hash(), 0), sampler);
    kernel.setConstantBuffer(shader->findConstantBuffer("Object"), std::shared_ptr<ConstantBuffer>(std::move(object)));
    auto buffers = std::vector<std::shared_ptr<VertexBuffer>>{makeVertexBuffer(36), makeVertexBuffer(24)};
    // The layout gets its native handle only when a draw first uses it, as the check after the
    // draw shows.
    auto layout = kernel.createVertexLayout(std::vector<VertexElement>{{}});
    EXPECT_EQ(layout->nativeHandle(), nullptr);
    kernel.draw({layout, buffers, 2, 5, {}});

    ASSERT_EQ(kernel.draws.size(), 1u);
    const auto& draw = kernel.draws[0];
    // With buffers of 36 and 24 vertices and no explicit count, the draw uses min(36, 24) = 24.
    EXPECT_EQ(draw.count, 24u); // the shortest buffer
    EXPECT_EQ(draw.instanceCount, 2u);
    EXPECT_EQ(draw.first, 5u);
    EXPECT_EQ(draw.state.shader, shader);
    EXPECT_EQ(draw.state.layout, layout);
    EXPECT_NE(layout->nativeHandle(), nullptr);
    ASSERT_EQ(draw.state.vertexBuffers.size(), 2u);
    EXPECT_EQ(draw.state.vertexBuffers[1].first, buffers[1]);
    ASSERT_EQ(draw.state.samplers.size(), 1u);
    EXPECT_EQ(draw.state.samplers[0].second, sampler);
    // The keyed buffer, then the name-hash buffer resolved by the shader.
    ASSERT_EQ(draw.state.constantBuffers.size(), 2u);
    EXPECT_EQ(draw.state.constantBuffers[0].first.name.characters(), "Object");
    EXPECT_EQ(draw.state.constantBuffers[1].first, shader->findConstantBuffer("Frame"));
    EXPECT_EQ(draw.state.viewport.width, 800.0f);
    EXPECT_EQ(draw.state.blendState, kernel.defaultRenderStates.blendState);

    EXPECT_TRUE(kernel.samplerBindings.empty());
    EXPECT_TRUE(kernel.constantBufferBindings.empty());
    EXPECT_EQ(kernel.namedConstantBuffers.size(), 1u);
    EXPECT_TRUE(kernel.boundShader.value);
    EXPECT_FALSE(kernel.boundShader.dirty);
    EXPECT_FALSE(kernel.vertexBufferSlots[0].dirty);
    EXPECT_TRUE(kernel.boundBlendState.dirty); // states stay dirty for the frame
    // The viewport stays dirty as well, which matches ASecondDrawAppliesOnlyWhatChanged applying
    // it again on every draw.
    EXPECT_TRUE(kernel.viewport.dirty);
}

// applied counts what each draw pushes to the simulated device, so comparing two snapshots shows
// which parts of the state were applied again.
TEST_F(RenderKernelTest, ASecondDrawAppliesOnlyWhatChanged) {
    kernel.beginFrame();
    auto shader = makeShader("sampler gS\nconstant gTime float");
    kernel.setShader(shader);
    kernel.setSampler(shader->samplerKey(0), makeSampler());
    kernel.setConstant(shader->findConstant("gTime"), ShaderConstant(1.0f));
    kernel.draw({nullptr, {}, 1, 0, 3u});
    // After the first draw the shader and the constant have been applied once each.
    const auto first = kernel.applied;
    EXPECT_EQ(first.shaders, 1);
    EXPECT_EQ(first.constantUploads, 1);

    kernel.draw({nullptr, {}, 1, 0, 3u}); // same shader, nothing keyed, no constant
    EXPECT_EQ(kernel.applied.shaders, first.shaders);
    EXPECT_EQ(kernel.applied.samplers, first.samplers);
    EXPECT_EQ(kernel.applied.constantUploads, first.constantUploads);
    EXPECT_EQ(kernel.applied.viewports, first.viewports + 1);
    // The second draw applied no samplers, and the sampler bound for the first draw is still
    // recorded in the device state.
    EXPECT_EQ(kernel.draws[1].state.samplers.size(), 1u); // the device still holds it

    // Binding the same shader again clears the keyed tables. The next draw applies the shader
    // again and records no samplers.
    kernel.setShader(shader); // rebinding re-applies shader and keyed sets
    kernel.draw({nullptr, {}, 1, 0, 3u});
    EXPECT_EQ(kernel.applied.shaders, first.shaders + 1);
    EXPECT_TRUE(kernel.draws[2].state.samplers.empty());
}

// The second draw uses one buffer. Slots it does not use are emptied, not left holding the
// previous draw's buffers.
TEST_F(RenderKernelTest, DrawRebindsSlotsAndResetsTheOnesItDoesNotUse) {
    auto shader = makeShader("x");
    auto three = std::vector<std::shared_ptr<VertexBuffer>>{makeVertexBuffer(3), makeVertexBuffer(3),
                                                            makeVertexBuffer(3)};
    kernel.setShader(shader);
    kernel.draw({nullptr, three, 1, 0, {}});
    auto one = std::vector<std::shared_ptr<VertexBuffer>>{three[0]};
    kernel.setShader(shader);
    kernel.draw({nullptr, one, 1, 0, {}});
    EXPECT_EQ(kernel.draws[1].state.vertexBuffers.size(), 1u);
    EXPECT_FALSE(kernel.vertexBufferSlots[1].value);
}

TEST_F(RenderKernelTest, IndexedDrawBindsIndexSizeAndCount) {
    auto shader = makeShader("x");
    struct Case {
        uint32_t indexSize;
        uint32_t expectedSize;
    };
    // Both 16-bit and 32-bit index sizes reach the recorded state unchanged.
    for (const Case c : {Case{2, 2}, Case{4, 4}}) {
        std::shared_ptr<IndexBuffer> indices = kernel.createIndexBuffer({nullptr, BufferUsageDynamic, 6, c.indexSize});
        kernel.setShader(shader);
        kernel.drawIndexed({nullptr, indices, {}, 1, 0, {}});
        // Without an explicit count, an indexed draw takes the 6 indices the buffer was created
        // with.
        EXPECT_EQ(kernel.draws.back().count, 6u);
        EXPECT_TRUE(kernel.draws.back().indexed);
        EXPECT_EQ(kernel.draws.back().state.indexSize, c.expectedSize);
    }
}

// A source in stage slot 1 that declares 3 control points makes the draw record patch lists with 3
// control points.
TEST_F(RenderKernelTest, HullStageDrawsPatchLists) {
    ShaderSources sources;
    sources.stages[0] = HashedString("vs");
    sources.stages[1] = HashedString("controlpoints 3");
    auto shader = kernel.createShader(ShaderDesc{}, sources);
    kernel.setShader(shader);
    kernel.draw({nullptr, {}, 1, 0, 3u});
    EXPECT_EQ(kernel.draws.back().state.patchControlPoints, 3u);
}

// createShader queues the shader for compilation. Draws made before the next beginFrame are
// counted as using an incomplete shader, and beginFrame empties the queue.
TEST_F(RenderKernelTest, ShadersCompleteAtTheNextFrameStart) {
    auto shader = makeShader("x");
    EXPECT_EQ(kernel.queuedShaders(), 1u);
    kernel.setShader(shader);
    kernel.draw({nullptr, {}, 1, 0, 3u});
    EXPECT_EQ(kernel.drawsOfIncompleteShaders, 1);
    kernel.beginFrame();
    EXPECT_EQ(kernel.queuedShaders(), 0u);
    kernel.recompileShader(shader, ShaderSources{{HashedString("y")}});
    // A second recompile before the queue is drained does not add a second entry for the same
    // shader.
    kernel.recompileShader(shader, ShaderSources{{HashedString("z")}});
    EXPECT_EQ(kernel.queuedShaders(), 1u); // queued once
}

// setTextures binds each element in order. A null texture still gets an entry, so the table holds
// two.
TEST_F(RenderKernelTest, SetTexturesBindsEachElementInOrder) {
    std::shared_ptr<Texture> texture = kernel.createTexture({}, {});
    std::vector<TextureBinding> bindings{{keyNamed<Shader::TextureKey>("a"), texture},
                                         {keyNamed<Shader::TextureKey>("b"), nullptr}};
    kernel.setTextures(bindings);
    ASSERT_EQ(kernel.textureBindings.size(), 2u);
    // find returns a pointer to the entry, or null when the key is absent.
    const auto* a = kernel.textureBindings.find(bindings[0].key);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->binding.value, texture);
}

// A constant set while no shader is bound is counted in constantsWithoutShader and not stored.
TEST_F(RenderKernelTest, SetConstantStoresByPositionAndIgnoresTheNotFoundKey) {
    auto shader = makeShader("constant gA float\nconstant gB float4");
    kernel.setConstant(shader->findConstant("gA"), ShaderConstant(1.0f));
    EXPECT_EQ(kernel.constantsWithoutShader, 1);
    kernel.setShader(shader);
    // The cast relies on this kernel creating RecordingShader objects, which expose the stored
    // constant values and their flag.
    auto& recorded = static_cast<recording::RecordingShader&>(*shader);
    // The key returned for an unknown name is ignored and leaves the shader's constants clean.
    kernel.setConstant(shader->findConstant(HashedString("gMissing").hash()), ShaderConstant(2.0f));
    EXPECT_FALSE(recorded.constantsDirty);
    kernel.setConstants(std::vector<ConstantBinding>{{shader->findConstant("gB"), ShaderConstant(glm::vec4(1.0f))}});
    EXPECT_TRUE(recorded.constantsDirty);
    // Values are stored at the constant's position in the shader source: gB is second, so it lands
    // at 1, while slot 0 for gA stays empty.
    EXPECT_EQ(recorded.constantValues[1].type(), ShaderConstantType::Float4);
    EXPECT_TRUE(recorded.constantValues[0].empty());
}

} // namespace
